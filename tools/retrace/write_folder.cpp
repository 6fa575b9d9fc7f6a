// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/retrace/write_folder.h"

#include <algorithm>

#include "io/output_folder.h"

namespace retrace {

// Opens the output folder, hands it the files in list order and commits last; the first step that
// gives a reason ends the call, with the path put before that reason.
std::string write_folder(const std::string& folder, const std::vector<FolderFile>& files, bool force,
                         const io::InputsRead* inputs) {
  // Compares whole names exactly, so "a/b.js" does not cover "b.js".
  const auto writes = [&files](const std::string& name) {
    return std::any_of(files.begin(), files.end(), [&](const FolderFile& file) { return file.name == name; });
  };
  std::string reason;
  auto out = io::OutputFolder::open(folder, {writes, force, inputs}, reason);
  if (!out) return "cannot write into " + folder + ": " + reason;
  for (const FolderFile& file : files) {
    if (reason = out->write_file(file.name, file.bytes); !reason.empty()) {
      return "cannot write " + folder + "/" + file.name + ": " + reason;
    }
  }
  // Reached only after each write succeeded; an early return above drops `out` uncommitted.
  if (reason = out->commit(); !reason.empty()) return "cannot write into " + folder + ": " + reason;
  return {};
}

}  // namespace retrace
