// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end runs of the retrace tool from the tests, and scratch folders for show sources.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace authoring_test {

inline std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}
inline std::string retrace_bin() { return env_or("RETRACE_BIN", RETRACE_BIN_DIR) + "/retrace"; }
inline std::filesystem::path source_dir() { return env_or("RETRACE_SOURCE", RETRACE_SOURCE_DIR); }

struct ToolRun {
  int exit_code = -1;
  std::string out, err;
};

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder under the system's temporary directory, removed at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "retrace-authoring-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `retrace ARGS...` in `cwd`, collecting its exit code, standard output and error.
inline ToolRun run_retrace(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  const ScratchDir capture;
  std::string command = "cd " + quote(cwd.string()) + " && " + quote(std::filesystem::absolute(retrace_bin()).string());
  for (const std::string& a : args) command += " " + quote(a);
  command += " >" + quote((capture.path() / "out").string()) + " 2>" + quote((capture.path() / "err").string());
  ToolRun run;
  const int status = std::system(command.c_str());
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = read_text(capture.path() / "out");
  run.err = read_text(capture.path() / "err");
  return run;
}

}  // namespace authoring_test
