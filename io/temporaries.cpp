// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace io {
namespace {

constexpr const char* kMark = ".retrace-";
// A name of at most NAME_MAX bytes leaves room for the dot, the mark, a PID and the suffix.
constexpr std::size_t kLongestNamePart = 200;

constexpr int kSlots = 32;
char g_path[kSlots][PATH_MAX];
volatile std::sig_atomic_t g_kind[kSlots];  // 0 free, else 1 + TemporaryKind

// When this process started, to the second: a temporary of a killed run predates it.
const std::time_t g_started = std::time(nullptr);

// What makes the start of every temporary name for `target`: ".NAME.retrace-".
std::string stem_for(const std::string& target) {
  return "." + name_of(target).substr(0, kLongestNamePart) + kMark;
}

}  // namespace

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

std::string temporary_pattern(const std::string& target) {
  return directory_of(target) + "/" + stem_for(target) + std::to_string(::getpid()) + "-XXXXXX";
}

void remove_stale_temporaries(const std::string& target) {
  const std::string folder = directory_of(target);
  const std::string stem = stem_for(target);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
    // PID-XXXXXX after the stem.
    const std::string rest = name.substr(stem.size());
    const auto dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.size() != dash + 7) continue;
    if (rest.find_first_not_of("0123456789") != dash) continue;
    const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to ask
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_mtime >= g_started) continue;
    if (S_ISDIR(st.st_mode)) remove_flat_folder(path.c_str());
    else if (S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

int register_temporary(const std::string& path, TemporaryKind kind) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_kind[i] != 0) continue;
    std::memcpy(g_path[i], path.c_str(), path.size() + 1);
    g_kind[i] = 1 + static_cast<int>(kind);
    return i;
  }
  return -1;
}

void unregister_temporary(int slot) {
  if (slot >= 0) g_kind[slot] = 0;
}

void remove_flat_folder(const char* path, bool keep_folder) {
#if defined(__linux__)
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    // getdents64 rather than readdir: no allocation, so a signal handler may call this.
    alignas(8) char buffer[4096];
    for (;;) {
      const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        struct Entry {
          ino64_t inode;
          off64_t offset;
          unsigned short length;
          unsigned char type;
          char name[1];
        };
        const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
        at += entry->length;
        const char* name = entry->name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        ::unlinkat(fd, name, 0);
      }
    }
    ::close(fd);
  }
#else
  // Without getdents64 (a browser's file system, where no signal comes): readdir.
  if (DIR* dir = ::opendir(path)) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") ::unlink((std::string(path) + "/" + name).c_str());
    }
    ::closedir(dir);
  }
#endif
  if (!keep_folder) ::rmdir(path);
}

void remove_temporaries_now() {
  for (int i = 0; i < kSlots; ++i) {
    if (g_kind[i] == 1 + static_cast<int>(TemporaryKind::file)) ::unlink(g_path[i]);
    else if (g_kind[i] == 1 + static_cast<int>(TemporaryKind::folder)) remove_flat_folder(g_path[i]);
    else if (g_kind[i] == 1 + static_cast<int>(TemporaryKind::folder_contents)) remove_flat_folder(g_path[i], true);
  }
}

}  // namespace io
