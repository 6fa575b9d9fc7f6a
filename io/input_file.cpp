// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace io {

std::optional<InputFile> read_input_file(const std::string& path, std::size_t max_bytes, const std::string& what,
                                         std::string& reason) {
  // Blocking, so that a FIFO waits for its writer rather than reading as empty; an ending
  // signal ends the wait (io/ending_signals.h).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    reason = "it is a directory";
    return std::nullopt;
  }
  const std::string limit = "larger than any " + what + " (at most " + std::to_string(max_bytes) + " bytes)";
  if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > max_bytes) {
    reason = "it is " + std::to_string(st.st_size) + " bytes, " + limit;
    return std::nullopt;
  }
  InputFile file;
  file.identity = {st.st_dev, st.st_ino};
  // The buffer starts at the file's own size and one byte more (to see whether it grew since),
  // not at the format's largest, so a small picture costs what it holds; it grows as needed,
  // up to one byte past the largest, for a file that grows or a device or pipe.
  const std::size_t largest = max_bytes + 1;
  file.bytes.resize(S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : std::min<std::size_t>(largest, 64 * 1024));
  std::size_t got = 0;
  for (;;) {
    if (got == file.bytes.size()) {
      if (got >= largest) break;
      file.bytes.resize(std::min(largest, got * 2));
    }
    const ssize_t n = ::read(fd, file.bytes.data() + got, file.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > max_bytes) {
    reason = "it is " + limit;
    return std::nullopt;
  }
  file.bytes.resize(got);
  return file;
}

const std::string* InputsRead::find(const FileIdentity& identity) const {
  for (const Entry& e : files_) {
    if (e.identity == identity) return &e.path;
  }
  return nullptr;
}

}  // namespace io
