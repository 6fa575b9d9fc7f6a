// Writing a file so that nothing the user points us at is lost or left half-written.
//
// - A regular file, or a path where nothing is yet, is written to a temporary file in the
//   target's own directory and renamed over it by commit(): the target is either the whole
//   new file or untouched. A symlink is followed to the file it names, and that file is
//   replaced; the link stays. An existing file keeps its permissions; a new one gets
//   0666 less the umask, as any other file would.
// - A character device or a FIFO (/dev/null, a pipe), and /dev/stdout, /dev/stderr and
//   /dev/fd/N, are written straight through, never replaced.
// - A directory, a block device or a socket is refused, and so is an output that is one of
//   the files the command read (same device and inode).
// Every write is checked; commit() flushes and reports a failure (a full disk, /dev/full).
// An OutputFile dropped without commit() removes its temporary file.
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

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Appends bytes. After a failed write every later write fails too and commit() reports
  // the first reason.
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
  OutputFile() = default;

  std::string path_;       // as the user gave it
  std::string target_;     // the file that is replaced (symlinks followed)
  std::string temporary_;  // empty when written straight through
  int fd_ = -1;
  int error_ = 0;  // errno of the first failed write
  int registry_slot_ = -1;
};

// Writes a whole file through an OutputFile. Empty on success, else the reason.
std::string write_whole_file(const std::string& path, std::string_view bytes, const InputsRead* inputs = nullptr);

// Removes every temporary file an OutputFile has open; safe to call from a signal handler.
void remove_temporaries_now();

}  // namespace io
