// SPDX-License-Identifier: GPL-3.0-or-later
// A folder of outputs (exported sources, a web page, frames) that appears whole or not at all.
//
// The files are written into a temporary folder beside the target (io/temporaries.h), and
// commit() syncs them to the disk and renames the folder into place in one step, so the target
// is either as it was or the complete new folder, whatever fails or whichever signal comes.
// - A path where nothing is yet becomes the new folder. Into an empty folder the files are
//   moved one by one, so that it stays the same folder (a shell may stand in it); should one
//   move fail, or a signal come, it is emptied again.
// - A folder that holds anything is refused, naming one thing in it: nothing a user keeps
//   there is overwritten. With `force`, a folder that holds only files this command writes
//   (FolderRules::writes) is replaced whole, in one exchange of the two folders.
// - Anything else there (a file, a device) is refused.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/input_file.h"

namespace io {

struct FolderRules {
  // Whether the command writes a file of this name into the folder.
  std::function<bool(const std::string& name)> writes;
  // Replace a folder that holds only such files.
  bool force = false;
  // Files the command read, which a replaced folder must not hold.
  const InputsRead* inputs = nullptr;
};

class OutputFolder {
 public:
  // Nullopt with `reason` set when the folder cannot be or must not be written.
  static std::optional<OutputFolder> open(const std::string& path, const FolderRules& rules, std::string& reason);

  OutputFolder(OutputFolder&& other) noexcept;
  OutputFolder& operator=(OutputFolder&& other) noexcept;
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  ~OutputFolder();

  // Where a file of the folder is written while it is being built.
  std::string path_of(const std::string& name) const { return building_ + "/" + name; }
  const std::string& building_path() const { return building_; }
  // The folder as the user named it.
  const std::string& path() const { return path_; }
  // Writes one whole file into the folder. Empty on success, else the reason.
  std::string write_file(const std::string& name, std::string_view bytes);
  // Syncs every file and puts the folder in place. Empty on success, else the reason; on
  // failure the target is as it was.
  std::string commit();
  // Drops the folder being built; the target stays as it was.
  void discard();

 private:
  OutputFolder() = default;
  std::string sync_files(const std::vector<std::string>& names) const;
  std::string move_files_in(const std::vector<std::string>& names);
  std::string failed(int error);  // discards; the error's text
  std::string path_;      // as the user gave it
  std::string target_;    // the folder that appears (symlinks followed)
  std::string building_;  // the temporary folder; empty once committed or discarded
  bool replaces_existing_ = false;  // a folder of the command's own files is there
  bool fills_empty_ = false;        // an empty folder is there
  int registry_slot_ = -1;
};

}  // namespace io
