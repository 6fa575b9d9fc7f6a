// SPDX-License-Identifier: GPL-3.0-or-later
// Text from files and command lines shown in messages without reaching the terminal raw.
#include <gtest/gtest.h>

#include <string>

#include "io/printable.h"
#include "io/problems.h"

namespace {

TEST(Printable, ControlBytesBecomeEscapesAndPrintableTextStays) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain text, {braces} and \\ backslash", "plain text, {braces} and \\ backslash"},
      {"\x1b[2J\x1b]0;title\a x", "\\e[2J\\e]0;title\\a x"},
      {"line\nbreak\ttab\rreturn", "line\\nbreak\\ttab\\rreturn"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7F"},
      {"caf\xc3\xa9 \xe2\x94\x80", "caf\xc3\xa9 \xe2\x94\x80"},  // UTF-8 letters and box drawing pass
      {"\xc2\x9b" "6n", "\\xC2\\x9B6n"},                          // C1 CSI, UTF-8 encoded
      {"\x9b" "6n \xff \xe2\x94", "\\x9B6n \\xFF \\xE2\\x94"},    // bytes that are no UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(io::printable(c.in), c.out);
  }
  EXPECT_EQ(io::quoted("a\x1b"), "\"a\\e\"");
}

TEST(Printable, EveryProblemLineIsSafeWhateverItQuotes) {
  io::Problems problems;
  problems.add({"path\x1b.txt", 3, 1}, "expected a point, found \"\x1b[2J\"");
  EXPECT_EQ(problems.lines().at(0), "path\\e.txt:3:1: expected a point, found \"\\e[2J\"");
}

}  // namespace
