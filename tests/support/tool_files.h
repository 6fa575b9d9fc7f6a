// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests that run the built tool share: where it is, and files read back whole.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder of the built programs: RETRACE_BIN, as ctest sets it, else build/bin.
inline std::string bin_dir() {
  const char* bin = std::getenv("RETRACE_BIN");
  return std::filesystem::absolute(bin ? bin : "build/bin").string();
}

}  // namespace test_support
