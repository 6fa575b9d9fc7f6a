// SPDX-License-Identifier: GPL-3.0-or-later
// DOS console output and the time of day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hw/firmware/services.h"
#include "hw/machine.h"

namespace {

using hw::u16;
using hw::u8;

// Reads the character byte of each two-byte cell and skips the attribute. Trailing spaces are cut,
// so a blank row gives an empty string. The stride stays 80 cells when fewer columns are asked
// for.
std::string row_text(const hw::Machine& machine, int row, int columns = 80) {
  std::string s;
  for (int c = 0; c < columns; ++c) s += static_cast<char>(machine.vga().text_memory()[(row * 80 + c) * 2]);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Puts the text at offset 100 of a fresh segment and closes it with '$', which ends a DOS string,
// so the text itself must not contain one.
void print(hw::Machine& machine, const std::string& text) {
  hw::Segment segment;
  for (std::size_t i = 0; i < text.size(); ++i) segment.set_byte(static_cast<u16>(100 + i), static_cast<u8>(text[i]));
  segment.set_byte(static_cast<u16>(100 + text.size()), '$');
  machine.print_dollar_text(segment, 100);
}

TEST(DosOutput, TeletypeControlCharactersActAsOnDos) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> rows;  // rows 0.. as expected
    u8 cursor_row, cursor_col;
  };
  const std::vector<Case> cases = {
      {"plain", "HELLO", {"HELLO"}, 0, 5},
      {"line feed keeps the column", "AB\nC", {"AB", "  C"}, 1, 3},
      {"carriage return", "ABC\rX", {"XBC"}, 0, 1},
      {"backspace moves back without erasing", "ABC\b\bZ", {"AZC"}, 0, 2},
      {"backspace stops at column 0", "\bQ", {"Q"}, 0, 1},
      {"bell writes nothing", "A\aB", {"AB"}, 0, 2},
      {"wraps at column 80", std::string(81, 'W'), {std::string(80, 'W'), "W"}, 1, 1},
      {"tab to the next multiple of 8", "AB\tC", {"AB      C"}, 0, 9},
      {"tab from a tab stop", "12345678\tX", {"12345678        X"}, 0, 17},
      {"tab writes blanks", "ABCDEFGHIJ\rX\tY", {"X       YJ"}, 0, 9},
      {"tab past the last stop wraps", std::string(78, '-') + "\tZ", {std::string(78, '-'), "Z"}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw::Machine machine;
    print(machine, c.text);
    for (std::size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(row_text(machine, static_cast<int>(r)), c.rows[r]);
    EXPECT_EQ(machine.cursor_row(), c.cursor_row);
    EXPECT_EQ(machine.cursor_col(), c.cursor_col);
    // The recorded output keeps the control characters as raw bytes, but not the closing '$'.
    EXPECT_EQ(machine.dos().output, std::vector<u8>(c.text.begin(), c.text.end()));
  }
}

TEST(DosOutput, ALineFeedOnTheLastRowScrollsTheScreenUp) {
  hw::Machine machine;
  print(machine, "TOP\r\n");
  // The cursor is already on row 1, so 23 line feeds reach row 24 and the last one scrolls.
  for (int i = 0; i < 24; ++i) print(machine, "\r\n");
  EXPECT_EQ(row_text(machine, 0), "");  // TOP scrolled off
  EXPECT_EQ(machine.cursor_row(), 24);
  hw::Machine pc2;
  print(pc2, "TOP");
  // From row 0 the same 24 line feeds just reach row 24, so TOP is still there; one more pushes it
  // off.
  for (int i = 0; i < 24; ++i) print(pc2, "\r\n");
  EXPECT_EQ(row_text(pc2, 0), "TOP");
  print(pc2, "\r\nEND");
  EXPECT_EQ(row_text(pc2, 0), "");
  EXPECT_EQ(row_text(pc2, 23), "");
  EXPECT_EQ(row_text(pc2, 24), "END");
}

TEST(DosOutput, TextPrintedInGraphicsModeStaysOffTheTextScreen) {
  hw::Machine machine;
  machine.set_video_mode(hw::kModeGraphics320x200);
  print(machine, "Runtime error 203\r\n");
  EXPECT_EQ(std::string(machine.dos().off_screen_output.begin(), machine.dos().off_screen_output.end()), "Runtime error 203\r\n");
  EXPECT_EQ(row_text(machine, 0), "");
}

TEST(BiosVideo, TeletypeAndScrollWriteTheTextScreenWithoutDosOutput) {
  hw::Machine machine;
  hw::Registers r;
  for (const char c : std::string("HI\r\nX")) {
    r.set_ah(hw::video_function::kTeletype);
    r.set_al(static_cast<u8>(c));
    machine.software_interrupt(hw::kVideoInterrupt, r);
  }
  EXPECT_EQ(row_text(machine, 0), "HI");
  EXPECT_EQ(row_text(machine, 1), "X");
  EXPECT_TRUE(machine.dos().output.empty());

  // Scroll rows 0..2, columns 1..3 up by one in attribute 1Fh: only that window moves.
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 5; ++col) {
      // Each cell gets its own letter, rows "abcde" to "pqrst", so any cell moved wrongly shows.
      // Row 0 takes "ghi" from row 1 between its own a and e.
      machine.vga().text_memory()[(row * 80 + col) * 2] = static_cast<u8>('a' + row * 5 + col);
    }
  }
  r.set_ah(hw::video_function::kScrollUp);
  r.set_al(1);
  r.bx = 0x1F00;
  r.cx = 0x0001;  // top row 0, left column 1
  r.dx = 0x0203;  // bottom row 2, right column 3
  machine.software_interrupt(hw::kVideoInterrupt, r);
  EXPECT_EQ(row_text(machine, 0, 5), "aghie");
  EXPECT_EQ(row_text(machine, 1, 5), "flmnj");
  EXPECT_EQ(row_text(machine, 2, 5), "k   o");
  EXPECT_EQ(row_text(machine, 3, 5), "pqrst");
  // The cell emptied by the scroll takes the attribute passed in BH; column 4, outside the window,
  // keeps 07h.
  EXPECT_EQ(machine.vga().text_memory()[(2 * 80 + 1) * 2 + 1], 0x1F);
  EXPECT_EQ(machine.vga().text_memory()[(2 * 80 + 4) * 2 + 1], 0x07);
}

TEST(DosTime, TheClockStartsWhereTheProfileSaysAndAdvances) {
  hw::MachineProfile profile;
  // 23:59:59.98 as hundredths of a second since midnight, 8,639,998: two short of a full day.
  profile.clock_start_hundredths = ((23 * 60 + 59) * 60 + 59) * 100 + 98;
  hw::Machine machine(profile);
  hw::Registers r;
  r.set_ah(hw::dos_function::kGetTime);
  machine.software_interrupt(hw::kDosInterrupt, r);
  EXPECT_EQ(r.ch(), 23);
  EXPECT_EQ(r.cl(), 59);
  EXPECT_EQ(r.dh(), 59);
  EXPECT_GE(r.dl(), 98);
  // Five hundredths carry the clock over midnight. AH is not loaded again, so the next call relies
  // on the first having left the function number there.
  machine.charge(50'000'000);  // 50 ms
  machine.software_interrupt(hw::kDosInterrupt, r);
  // CX holds the hour and the minute, so one comparison checks both.
  EXPECT_EQ(r.cx, 0);  // past midnight
  EXPECT_EQ(r.dh(), 0);
}

}  // namespace
