// SPDX-License-Identifier: GPL-3.0-or-later
// A folder of whole files that a command writes (export roster, web, new): all of them appear
// together or none does (io::OutputFolder).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/input_file.h"

namespace retrace {

struct FolderFile {
  std::string name;  // relative to the folder
  std::string_view bytes;
};

// Writes `files` into `folder`, which must be new or empty; `force` lets it replace a folder
// that holds only files of these names. Empty on success, else the one line to report.
std::string write_folder(const std::string& folder, const std::vector<FolderFile>& files, bool force,
                         const io::InputsRead* inputs = nullptr);

}  // namespace retrace
