// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 437 as Unicode, both ways, and the UTF-8 it is written in.
#include "hw/vga/code_page_437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using hw::u8;

TEST(CodePage437, EveryCodeHasItsOwnCharacter) {
  const auto& table = hw::cp437_to_unicode_table();
  EXPECT_EQ(std::set<char32_t>(table.begin(), table.end()).size(), 256u);
  for (int c = 0x20; c < 0x7F; ++c) EXPECT_EQ(table[c], static_cast<char32_t>(c));
  const std::pair<u8, char32_t> known[] = {
      {0x01, 0x263A}, {0x0F, 0x263C}, {0x10, 0x25BA}, {0x1F, 0x25BC}, {0x7F, 0x2302}, {0x80, 0x00C7},
      {0x9B, 0x00A2}, {0xB0, 0x2591}, {0xB3, 0x2502}, {0xC5, 0x253C}, {0xCE, 0x256C}, {0xDB, 0x2588},
      {0xDF, 0x2580}, {0xE1, 0x00DF}, {0xE6, 0x00B5}, {0xF9, 0x2219}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const auto& [code, unicode] : known) EXPECT_EQ(table[code], unicode) << int{code};
}

TEST(CodePage437, EachCharacterLeadsBackToItsCodeAndOthersToNone) {
  for (unsigned code = 1; code < 256; ++code) {
    EXPECT_EQ(hw::cp437_from_unicode(hw::cp437_to_unicode(static_cast<u8>(code))), code) << code;
  }
  for (const char32_t none : {U'\0', U'\n', U'\t', U'\u20AC', U'\u00E3', U'\U0001F600'}) {
    EXPECT_EQ(hw::cp437_from_unicode(none), std::nullopt) << static_cast<unsigned>(none);
  }
}

TEST(CodePage437, Utf8Encoding) {
  std::string out;
  for (char32_t c : {U'A', U'\u00E9', U'\u2554', U'\U0001F600'}) hw::append_utf8(out, c);
  EXPECT_EQ(out, "Aé╔😀");
}

}  // namespace
