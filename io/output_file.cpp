// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "io/file_operations.h"
#include "io/temporaries.h"

namespace io {
namespace {

// /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N name a descriptor this process
// already holds; writing goes to it, at its own position.
std::optional<int> inherited_descriptor(const std::string& path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::string p = prefix;
    if (path.size() <= p.size() || path.compare(0, p.size(), p) != 0) continue;
    int n = 0;
    for (std::size_t i = p.size(); i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9' || n > 100000) return std::nullopt;
      n = n * 10 + (path[i] - '0');
    }
    return n;
  }
  return std::nullopt;
}

mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string refuse_input(const struct stat& st, const InputsRead* inputs) {
  if (!inputs) return {};
  if (const std::string* source = inputs->find({st.st_dev, st.st_ino})) {
    return "it is the source " + *source + " that this command reads; refusing to overwrite it";
  }
  return {};
}

}  // namespace

namespace {

// Where a path leads through its symlinks (also to a file not made yet), and what is there.
struct Destination {
  std::string target;
  bool exists = false;
  struct stat st {};
};

std::optional<Destination> follow_links(const std::string& path, std::string& reason) {
  Destination d{path};
  for (int hops = 0;; ++hops) {
    if (::lstat(d.target.c_str(), &d.st) != 0) {
      if (errno == ENOENT) return d;
      reason = std::strerror(errno);
      return std::nullopt;
    }
    if (!S_ISLNK(d.st.st_mode)) {
      d.exists = true;
      return d;
    }
    if (hops == 40) {
      reason = std::strerror(ELOOP);
      return std::nullopt;
    }
    char link[PATH_MAX];
    const ssize_t n = ::readlink(d.target.c_str(), link, sizeof link - 1);
    if (n < 0) {
      reason = std::strerror(errno);
      return std::nullopt;
    }
    link[n] = '\0';
    d.target = link[0] == '/' ? std::string(link) : directory_of(d.target) + "/" + link;
  }
}

// What may not be written at all: a directory, a block device, a socket. Empty when it may.
std::string refuse_kind(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "it is a directory";
  if (S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return {};
  return std::string("it is a ") + (S_ISBLK(st.st_mode) ? "block device" : "socket") +
         ", not a file to write; refusing to write to it";
}

// A temporary file beside the destination (`pattern` gets its name), with the mode of the file
// it replaces, and its owner and group where this process may set them (root may; anyone may
// keep a group they are in); the mode last, since a change of owner can clear bits of it.
int make_replacement(const Destination& d, std::string& pattern, std::string& reason) {
  remove_stale_temporaries(d.target);
  pattern = temporary_pattern(d.target);
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  if (d.exists && (d.st.st_uid != ::geteuid() || d.st.st_gid != ::getegid())) {
    if (::fchown(fd, d.st.st_uid, d.st.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), d.st.st_gid) != 0) {
      // Neither may be set: the replacement keeps this process's owner and group.
    }
  }
  ::fchmod(fd, d.exists ? d.st.st_mode & 07777 : new_file_mode());
  return fd;
}

}  // namespace

std::optional<OutputFile> OutputFile::open(const std::string& path, std::string& reason, const InputsRead* inputs) {
  OutputFile out;
  out.path_ = path;
  if (path.empty()) {
    reason = "an empty path names no file";
    return std::nullopt;
  }
  if (const auto inherited = inherited_descriptor(path)) {
    out.fd_ = ::fcntl(*inherited, F_DUPFD_CLOEXEC, 3);
    struct stat st {};
    if (out.fd_ < 0 || ::fstat(out.fd_, &st) != 0) {
      reason = std::strerror(errno);
      return std::nullopt;
    }
    if (reason = refuse_input(st, inputs); !reason.empty()) return std::nullopt;
    return out;
  }
  const auto destination = follow_links(path, reason);
  if (!destination) return std::nullopt;
  out.target_ = destination->target;
  if (destination->exists) {
    if (reason = refuse_kind(destination->st); !reason.empty()) return std::nullopt;
    if (reason = refuse_input(destination->st, inputs); !reason.empty()) return std::nullopt;
    if (!S_ISREG(destination->st.st_mode)) {
      // A device or a FIFO is written straight through. A FIFO's open waits for a reader; an
      // ending signal ends the wait and the process.
      out.fd_ = ::open(out.target_.c_str(), O_WRONLY | O_CLOEXEC);
      if (out.fd_ < 0) {
        reason = std::strerror(errno);
        return std::nullopt;
      }
      return out;
    }
  }
  std::string pattern;
  out.fd_ = make_replacement(*destination, pattern, reason);
  if (out.fd_ < 0) return std::nullopt;
  out.temporary_ = pattern;
  out.registry_slot_ = register_temporary(pattern, TemporaryKind::file);
  return out;
}

std::optional<OutputFile> OutputFile::create_in_new_folder(const std::string& path, std::string& reason) {
  OutputFile out;
  out.path_ = path;
  out.target_ = path;
  out.fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_file_mode());
  if (out.fd_ < 0) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  return out;
}

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    temporary_ = std::exchange(other.temporary_, {});
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::exchange(other.error_, 0);
    unwritten_ = std::exchange(other.unwritten_, {});
    registry_slot_ = std::exchange(other.registry_slot_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::write(const void* data, std::size_t size) {
  if (error_ != 0 || fd_ < 0) {
    if (error_ == 0) error_ = EBADF;
    return false;
  }
  // Small pieces (a GIF's 255-byte blocks) are gathered, so a file takes one system call for
  // each block of kBufferBytes rather than one for each piece.
  if (unwritten_.size() + size > kBufferBytes && !flush()) return false;
  if (size >= kBufferBytes) return write_now(data, size);
  unwritten_.append(static_cast<const char*>(data), size);
  return true;
}

bool OutputFile::flush() {
  const bool written = write_now(unwritten_.data(), unwritten_.size());
  unwritten_.clear();
  return written;
}

bool OutputFile::write_now(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ops::write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string OutputFile::failure() const { return error_ == 0 ? std::string() : std::strerror(error_); }

std::string OutputFile::commit() {
  if (fd_ < 0) return std::strerror(EBADF);
  if (error_ == 0) flush();
  int error = error_;
  // The data reaches the disk before the name does (a file in a new folder: with the folder).
  if (error == 0 && !temporary_.empty() && ops::fsync(fd_) != 0) error = errno;
  if (::close(std::exchange(fd_, -1)) != 0 && error == 0) error = errno;
  if (error == 0 && !temporary_.empty() && ops::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    discard();
    return std::strerror(error);
  }
  const bool renamed = !temporary_.empty();
  temporary_.clear();
  unregister_temporary(std::exchange(registry_slot_, -1));
  if (renamed) {
    if (const std::string failure = sync_directory(directory_of(target_)); !failure.empty()) {
      return "it is in place, but its folder could not be synced to the disk: " + failure;
    }
  }
  return {};
}

void OutputFile::discard() {
  unwritten_.clear();
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) ::unlink(std::exchange(temporary_, {}).c_str());
  unregister_temporary(std::exchange(registry_slot_, -1));
}

std::string sync_directory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  const int result = ops::fsync(fd);
  const int error = errno;
  ::close(fd);
  return result == 0 ? std::string() : std::strerror(error);
}

std::string write_whole_file(const std::string& path, std::string_view bytes, const InputsRead* inputs) {
  std::string reason;
  auto out = OutputFile::open(path, reason, inputs);
  if (!out) return reason;
  out->write(bytes);
  return out->commit();
}

}  // namespace io
