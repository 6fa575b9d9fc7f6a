// SPDX-License-Identifier: GPL-3.0-or-later
// Turns one fuzzer input into a folder of files, for the targets that read a whole folder of
// sources (a show, the roster's sources), and checks the problem lines a build gives.
//
// The input's framing, which fuzz/pack_folder.sh writes for seeds:
//   - everything up to the first marker is the main file (show.toml or roster.toml);
//   - each marker, the seven bytes "\0@file:", starts another file: its name up to the next
//     line break (LF), then its bytes up to the next marker or the end of the input.
// A name that is empty, longer than 64 bytes, "." or "..", or holds a '/' or a NUL is skipped
// with its bytes, so that every file lands inside the folder; a later file of a name replaces
// an earlier one. A marker cannot be told from the same seven bytes inside a file; no text
// source holds a NUL, and the PNG seeds do not hold them.
//
// The folder is made once per process under the temporary directory ($TMPDIR, so that a run
// can put it on a RAM disk) and emptied for every input; it is removed when the process ends.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

inline constexpr std::string_view kFileMarker{"\0@file:", 7};
inline constexpr std::size_t kMaxFileNameBytes = 64;

struct InputFile {
  std::string name;
  std::string_view bytes;
};

inline bool usable_file_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxFileNameBytes && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The files of one input, the main file (called `main_name`) first.
inline std::vector<InputFile> split_folder_input(const std::uint8_t* data, std::size_t size, std::string_view main_name) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<InputFile> files;
  std::size_t marker = input.find(kFileMarker);
  files.push_back({std::string(main_name), input.substr(0, marker)});
  while (marker != std::string_view::npos) {
    const std::size_t name_at = marker + kFileMarker.size();
    const std::size_t line_end = input.find('\n', name_at);
    const std::size_t next = input.find(kFileMarker, name_at);
    if (line_end == std::string_view::npos || line_end > next) {  // a marker without a whole name line
      marker = next;
      continue;
    }
    const std::string_view name = input.substr(name_at, line_end - name_at);
    const std::string_view bytes = input.substr(line_end + 1, next == std::string_view::npos ? next : next - line_end - 1);
    if (usable_file_name(name)) files.push_back({std::string(name), bytes});
    marker = next;
  }
  return files;
}

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "retrace-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string file(std::string_view name) const { return (path_ / name).string(); }

  // Empties the folder and writes `files` into it.
  void fill(const std::vector<InputFile>& files) const {
    for (const auto& entry : std::filesystem::directory_iterator(path_)) std::filesystem::remove_all(entry.path());
    for (const InputFile& f : files) {
      std::ofstream out(path_ / f.name, std::ios::binary | std::ios::trunc);
      out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
      if (!out) std::abort();
    }
  }

 private:
  std::filesystem::path path_;
};

// Every problem or warning line a build gives is one line that names where it is: not empty,
// no control bytes (the message escapes them), and "FILE: ..." or "FILE:LINE:COLUMN: ...".
inline void check_problem_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.find(": ") == std::string::npos) std::abort();
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7f) std::abort();
    }
  }
}

}  // namespace fuzzing
