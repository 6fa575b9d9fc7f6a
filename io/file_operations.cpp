// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/file_operations.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace io::ops {
namespace {

// Wraps the calls that put outputs on the disk, counting them by kind and making one chosen call
// fail or raise a signal. Each wrapper first asks fails(), which counts the call in the single
// Seam and compares it with the fault read from the environment; unless that reports a failure,
// the wrapper goes on to the system call. The enumerators index both kKindNames and Seam::calls,
// so names and kinds must keep the same order, with kKinds last as their number.
enum Kind { kWrite, kFsync, kRename, kMkdir, kKinds };
constexpr const char* kKindNames[kKinds] = {"write", "fsync", "rename", "mkdir"};

struct Seam {
  long calls[kKinds] = {};
  int fault_kind = -1;   // the kind of call that fails, or -1
  long fault_at = 0;     // its number, from 1
  int signal_number = 0; // with fault_kind kWrite: raise this instead of failing
  std::string count_file;
};

void write_counts();

Seam& seam() {
  static Seam s = [] {
    Seam made;
    if (const char* fault = std::getenv("RETRACE_IO_FAULT"); fault && *fault) {
      const std::string text = fault;
      // "fsync:3" splits into kind "fsync" and rest "3". Without a colon the rest is empty, atol()
      // gives 0 and the fault is switched off below.
      const auto colon = text.find(':');
      const std::string kind = text.substr(0, colon);
      std::string rest = colon == std::string::npos ? "" : text.substr(colon + 1);
      if (kind == "signal") {
        // For "signal:TERM:2" the rest is "TERM:2", which gives SIGTERM and leaves "2" as the
        // number of the write; an unknown name leaves fault_kind at -1.
        const auto second = rest.find(':');
        const std::string name = rest.substr(0, second);
        for (const auto& [signal_name, number] : {std::pair{"INT", SIGINT}, std::pair{"TERM", SIGTERM},
                                                   std::pair{"HUP", SIGHUP}, std::pair{"QUIT", SIGQUIT},
                                                   std::pair{"PIPE", SIGPIPE}}) {
          if (name == signal_name) made.signal_number = number;
        }
        rest = second == std::string::npos ? "" : rest.substr(second + 1);
        if (made.signal_number != 0) made.fault_kind = kWrite;
      } else {
        for (int k = 0; k < kKinds; ++k) {
          if (kind == kKindNames[k]) made.fault_kind = k;
        }
      }
      made.fault_at = std::atol(rest.c_str());
      if (made.fault_at <= 0) made.fault_kind = -1;
    }
    if (const char* count = std::getenv("RETRACE_IO_COUNT"); count && *count) {
      made.count_file = count;
      std::atexit(write_counts);
    }
    return made;
  }();
  return s;
}

void write_counts() {
  const Seam& s = seam();
  if (std::FILE* f = std::fopen(s.count_file.c_str(), "w")) {
    for (int k = 0; k < kKinds; ++k) std::fprintf(f, "%s %ld\n", kKindNames[k], s.calls[k]);
    std::fclose(f);
  }
}

// Counts a call of `kind`; true when this one is to fail (errno set to `error`).
bool fails(Kind kind, int error) {
  Seam& s = seam();
  // Counted before the test, so a call made to fail is in the totals too. The count equals
  // fault_at only once, so calls after the fault go through, a retry included.
  const long n = ++s.calls[kind];
  if (s.fault_kind != kind || n != s.fault_at) return false;
  if (s.signal_number != 0) {
    std::raise(s.signal_number);
    // Reached when the handler only notes the signal; the write then goes ahead as usual.
    return false;
  }
  errno = error;
  return true;
}

}  // namespace

ssize_t write(int fd, const void* data, std::size_t size) {
  // Fails before the system call, so no byte of this piece is written.
  if (fails(kWrite, ENOSPC)) return -1;
  return ::write(fd, data, size);
}

int fsync(int fd) {
  if (fails(kFsync, EIO)) return -1;
  return ::fsync(fd);
}

int rename(const char* from, const char* to) {
  if (fails(kRename, EIO)) return -1;
  return ::rename(from, to);
}

int exchange(const char* a, const char* b) {
  // Shares the count with rename(): after one rename, "rename:2" hits the exchange.
  if (fails(kRename, EIO)) return -1;
#if defined(__linux__)
  // Both paths must exist, or the call fails and neither changes.
  return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
#else
  (void)a;
  (void)b;
  errno = ENOSYS;  // no atomic exchange here: a --force replace is refused
  return -1;
#endif
}

char* make_temporary_folder(char* pattern) {
  if (fails(kMkdir, EIO)) return nullptr;
  // mkdtemp() writes the chosen name over the pattern, so the caller must pass a writable buffer.
  return ::mkdtemp(pattern);
}

}  // namespace io::ops
