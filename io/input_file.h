// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the files a user points the tools at, each no larger than its format allows.
//
// A reader names the largest size its format can have; the file is read up to one byte past
// it, so an endless device (/dev/zero) or a huge file is refused at once instead of being
// read whole. A directory, a missing file or an unreadable one gives the system's reason.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace io {

// Which file a path named when it was read: device and inode, so that an output can be told
// apart from every input however it is spelled (links, "./", symlinks).
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct InputFile {
  std::string bytes;
  FileIdentity identity;
};

// The whole file, at most `max_bytes` long. On failure nullopt, and `reason` says why
// ("is a directory", "No such file or directory", "is larger than any FORMAT: ...").
// `what` names the format in that message, such as "intro image (188710 bytes)".
std::optional<InputFile> read_input_file(const std::string& path, std::size_t max_bytes, const std::string& what,
                                         std::string& reason);

// The files a command read, by name and identity; an output must be none of them.
class InputsRead {
 public:
  void note(const std::string& path, const FileIdentity& identity) { files_.push_back({path, identity}); }
  // The name under which `identity` was read, or nullptr.
  const std::string* find(const FileIdentity& identity) const;

 private:
  struct Entry {
    std::string path;
    FileIdentity identity;
  };
  std::vector<Entry> files_;
};

}  // namespace io
