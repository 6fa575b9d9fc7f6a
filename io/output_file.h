// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a file so that nothing the user points us at is lost or left half-written.
//
// - A regular file, or a path where nothing is yet, is written to a temporary file in the
//   target's own directory (io/temporaries.h) and renamed over it by commit(): the target is
//   either the whole new file or untouched. Before the rename the file's data is synced to
//   the disk, and after it the directory, so that a crash or a power cut cannot leave a
//   renamed but empty file. A symlink is followed to the file it names, and that file is
//   replaced; the link stays. An existing file keeps its permissions, and its owner and group
//   where this process may set them (root always may); a new one gets 0666 less the umask,
//   as any other file would. A file with other hard links is replaced under this name only:
//   the other names keep the old contents.
// - A character device or a FIFO (/dev/null, a pipe), and /dev/stdout, /dev/stderr and
//   /dev/fd/N, are written straight through, never replaced.
// - A directory, a block device or a socket is refused, and so is an output that is one of
//   the files the command read (same device and inode).
// Every write is checked; commit() flushes and reports a failure (a full disk, /dev/full).
// An OutputFile dropped without commit() removes its temporary file, and so does an ending
// signal (io/ending_signals.h).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/input_file.h"

namespace io {

class OutputFile {
 public:
  // Opens `path` for writing; nullopt with `reason` set when it cannot be or must not be.
  // `inputs` (optional) lists the files that must not be overwritten.
  static std::optional<OutputFile> open(const std::string& path, std::string& reason,
                                        const InputsRead* inputs = nullptr);
  // A new file inside a folder that is itself being built (io::OutputFolder): written in
  // place, and made durable and put in place with the folder.
  static std::optional<OutputFile> create_in_new_folder(const std::string& path, std::string& reason);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Appends bytes (gathered into blocks of kBufferBytes). After a failed write every later
  // write fails too and commit() reports the first reason.
  bool write(const void* data, std::size_t size);
  bool write(std::string_view text) { return write(text.data(), text.size()); }
  // Finishes the file: flush, close, rename into place. Empty on success, else the reason.
  std::string commit();
  // Drops what was written: the temporary file goes, the target stays as it was.
  void discard();

  // The reason the first failed write gave, empty while every write succeeded.
  std::string failure() const;
  const std::string& path() const { return path_; }
  bool replaces_by_rename() const { return !temporary_.empty(); }
  // The temporary file, for a writer that must open it by name (libavformat seeks in it and
  // reads it back); empty when written straight through. Write either there or with write().
  const std::string& temporary_path() const { return temporary_; }

 private:
  static constexpr std::size_t kBufferBytes = 64 * 1024;
  OutputFile() = default;
  bool flush();
  bool write_now(const void* data, std::size_t size);

  std::string path_;       // as the user gave it
  std::string target_;     // the file that is replaced (symlinks followed)
  std::string temporary_;  // empty when written straight through
  int fd_ = -1;
  int error_ = 0;  // errno of the first failed write
  std::string unwritten_;
  int registry_slot_ = -1;
};

// Syncs a folder's entries to the disk (after a rename into it). Empty on success, else the reason.
std::string sync_directory(const std::string& path);

// Writes a whole file through an OutputFile. Empty on success, else the reason.
std::string write_whole_file(const std::string& path, std::string_view bytes, const InputsRead* inputs = nullptr);

}  // namespace io
