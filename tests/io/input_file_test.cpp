// SPDX-License-Identifier: GPL-3.0-or-later
// Reads that stop at the largest size a format allows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "io/input_file.h"

namespace {

namespace fs = std::filesystem;

TEST(InputFile, EveryReadStopsAtItsFormatsLimitWithOneReason) {
  std::string pattern = (fs::temp_directory_path() / "retrace-in-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  std::ofstream(dir / "fits") << std::string(10, 'a');
  std::ofstream(dir / "one-over") << std::string(11, 'a');
  fs::create_directory(dir / "folder");
  struct Case {
    std::string path;
    const char* reason;  // empty: read
  };
  const Case cases[] = {
      {(dir / "fits").string(), ""},
      {(dir / "one-over").string(), "it is 11 bytes, larger than any test file (at most 10 bytes)"},
      {"/dev/zero", "it is larger than any test file (at most 10 bytes)"},
      {(dir / "folder").string(), "it is a directory"},
      {(dir / "missing").string(), "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string reason;
    const auto file = io::read_input_file(c.path, 10, "test file", reason);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(file.has_value(), std::string(c.reason).empty());
    if (file) {
      EXPECT_EQ(file->bytes, std::string(10, 'a'));
    }
  }
  fs::remove_all(dir);
}

}  // namespace
