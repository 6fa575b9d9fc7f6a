// SPDX-License-Identifier: GPL-3.0-or-later
// The file-system calls that put a user's outputs in place (write, fsync, rename, mkdir), made
// in one place so that a test can make any one of them fail, or send a signal in the middle
// of a command, and see that nothing the user pointed the tool at is lost.
//
// The seam is set by the environment, read at the first call:
//   RETRACE_IO_FAULT=write:N | fsync:N | rename:N | mkdir:N
//       the Nth call of that kind fails: a write with ENOSPC (a full disk), an fsync, a rename
//       or a mkdir with EIO;
//   RETRACE_IO_FAULT=signal:NAME:N (NAME one of INT TERM HUP QUIT PIPE)
//       the process sends itself SIGNAME just before its Nth write;
//   RETRACE_IO_COUNT=FILE
//       how many calls of each kind the run made, written to FILE as it exits normally
//       ("write 12\nfsync 3\nrename 3\nmkdir 1\n"), so a test knows how far N goes.
// Without them every call is the system's own.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace io::ops {

ssize_t write(int fd, const void* data, std::size_t size);
int fsync(int fd);
int rename(const char* from, const char* to);
// Swaps two paths in one step (renameat2 with RENAME_EXCHANGE); counted as a rename.
int exchange(const char* a, const char* b);
// mkdtemp: makes a new folder from a pattern ending in XXXXXX; counted as a mkdir.
char* make_temporary_folder(char* pattern);

}  // namespace io::ops
