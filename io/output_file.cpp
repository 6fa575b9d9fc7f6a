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

namespace io {
namespace {

// The temporary files open now, kept where a signal handler can reach them without
// allocating: fixed slots of plain characters.
constexpr int kSlots = 16;
char g_temporary[kSlots][PATH_MAX];
volatile std::sig_atomic_t g_slot_used[kSlots];

int register_temporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_slot_used[i]) continue;
    std::memcpy(g_temporary[i], path.c_str(), path.size() + 1);
    g_slot_used[i] = 1;
    return i;
  }
  return -1;  // more open at once than slots: such a file is still removed on every normal path
}

void unregister_temporary(int slot) {
  if (slot >= 0) g_slot_used[slot] = 0;
}

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

  // Follow symlinks to the file they name, also a link to a file not made yet.
  std::string target = path;
  struct stat st {};
  bool exists = false;
  for (int hops = 0;; ++hops) {
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        reason = std::strerror(errno);
        return std::nullopt;
      }
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      break;
    }
    if (hops == 40) {
      reason = std::strerror(ELOOP);
      return std::nullopt;
    }
    char link[PATH_MAX];
    const ssize_t n = ::readlink(target.c_str(), link, sizeof link - 1);
    if (n < 0) {
      reason = std::strerror(errno);
      return std::nullopt;
    }
    link[n] = '\0';
    target = link[0] == '/' ? std::string(link) : directory_of(target) + "/" + link;
  }
  out.target_ = target;

  mode_t mode = new_file_mode();
  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      reason = "it is a directory";
      return std::nullopt;
    }
    if (reason = refuse_input(st, inputs); !reason.empty()) return std::nullopt;
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
      out.fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
      if (out.fd_ < 0) {
        reason = std::strerror(errno);
        return std::nullopt;
      }
      return out;
    }
    if (!S_ISREG(st.st_mode)) {
      reason = std::string("it is a ") + (S_ISBLK(st.st_mode) ? "block device" : "socket") +
               ", not a file to write; refusing to write to it";
      return std::nullopt;
    }
    mode = st.st_mode & 07777;
  }

  std::string pattern = directory_of(target) + "/." + name_of(target) + ".XXXXXX";
  out.fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (out.fd_ < 0) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  out.temporary_ = pattern;
  out.registry_slot_ = register_temporary(pattern);
  ::fchmod(out.fd_, mode);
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
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, bytes, size);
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
  int error = error_;
  if (::close(std::exchange(fd_, -1)) != 0 && error == 0) error = errno;
  if (error == 0 && !temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    discard();
    return std::strerror(error);
  }
  temporary_.clear();
  unregister_temporary(std::exchange(registry_slot_, -1));
  return {};
}

void OutputFile::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) ::unlink(std::exchange(temporary_, {}).c_str());
  unregister_temporary(std::exchange(registry_slot_, -1));
}

std::string write_whole_file(const std::string& path, std::string_view bytes, const InputsRead* inputs) {
  std::string reason;
  auto out = OutputFile::open(path, reason, inputs);
  if (!out) return reason;
  out->write(bytes);
  return out->commit();
}

void remove_temporaries_now() {
  for (int i = 0; i < kSlots; ++i) {
    if (g_slot_used[i]) ::unlink(g_temporary[i]);
  }
}

}  // namespace io
