// SPDX-License-Identifier: GPL-3.0-or-later
// Text mode as the VGA shows it: the character set (every glyph drawn, the line characters
// meeting their neighbours exactly at the cell edges), and the scan-out of 720 x 400 dots with
// the ninth dot column, blinking, the cursor from the CRTC and the PEL mask.
#include "hw/vga/text_font.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "hw/firmware/services.h"
#include "hw/cpu.h"
#include "hw/machine.h"

namespace {

using hw::u16;
using hw::u8;

const u8* glyph(u8 code) { return hw::text_font().data() + code * 16u; }
int pixels(u8 code) {
  int n = 0;
  for (int y = 0; y < 16; ++y) n += std::popcount(glyph(code)[y]);
  return n;
}
// Rows in which column `x` is lit, as a bit mask.
unsigned column_mask(u8 code, int x) {
  unsigned mask = 0;
  for (int y = 0; y < 16; ++y) {
    if (glyph(code)[y] & (0x80 >> x)) mask |= 1u << y;
  }
  return mask;
}

TEST(TextFont, EveryCharacterButTheEmptyOnesHasAGlyph) {
  for (int code = 0; code < 256; ++code) {
    const u8 c = static_cast<u8>(code);
    const bool blank = c == 0x00 || c == 0x20 || c == 0xFF;  // NUL, space, no-break space
    if (blank) EXPECT_EQ(pixels(c), 0) << code;
    else EXPECT_GT(pixels(c), 0) << code;
  }
  // Letters of the font, not boxes: O and 0, l and 1 differ.
  EXPECT_NE(std::memcmp(glyph('O'), glyph('0'), 16), 0);
  EXPECT_NE(std::memcmp(glyph('l'), glyph('1'), 16), 0);
}

enum Arm { none, light, dbl };
struct BoxChar {
  u8 code;
  Arm up, down, left, right;
};
// The line characters of code page 437 by the lines that leave each side of the cell.
constexpr BoxChar kBoxChars[] = {
    {0xB3, light, light, none, none}, {0xB4, light, light, light, none},
    {0xB5, light, light, dbl, none},    {0xB6, dbl, dbl, light, none},     {0xB7, none, dbl, light, none},
    {0xB8, none, light, dbl, none},     {0xB9, dbl, dbl, dbl, none},       {0xBA, dbl, dbl, none, none},
    {0xBB, none, dbl, dbl, none},       {0xBC, dbl, none, dbl, none},      {0xBD, dbl, none, light, none},
    {0xBE, light, none, dbl, none},     {0xBF, none, light, light, none},  {0xC0, light, none, none, light},
    {0xC1, light, none, light, light},  {0xC2, none, light, light, light}, {0xC3, light, light, none, light},
    {0xC4, none, none, light, light},   {0xC5, light, light, light, light}, {0xC6, light, light, none, dbl},
    {0xC7, dbl, dbl, none, light},      {0xC8, dbl, none, none, dbl},      {0xC9, none, dbl, none, dbl},
    {0xCA, dbl, none, dbl, dbl},        {0xCB, none, dbl, dbl, dbl},       {0xCC, dbl, dbl, none, dbl},
    {0xCD, none, none, dbl, dbl},       {0xCE, dbl, dbl, dbl, dbl},        {0xCF, light, none, dbl, dbl},
    {0xD0, dbl, none, light, light},    {0xD1, none, light, dbl, dbl},     {0xD2, none, dbl, light, light},
    {0xD3, dbl, none, none, light},     {0xD4, light, none, none, dbl},    {0xD5, none, light, none, dbl},
    {0xD6, none, dbl, none, light},     {0xD7, dbl, dbl, light, light},    {0xD8, light, light, dbl, dbl},
    {0xD9, light, none, light, none},   {0xDA, none, light, none, light},
};

TEST(TextFont, LineCharactersMeetAtTheCellEdges) {
  // What a light and a double line look like where they cross an edge, from the plain lines.
  const u8 vertical[3] = {0, glyph(0xB3)[0], glyph(0xBA)[0]};
  const unsigned horizontal[3] = {0, column_mask(0xC4, 0), column_mask(0xCD, 0)};
  ASSERT_NE(vertical[1], 0);
  ASSERT_NE(horizontal[1], 0u);
  ASSERT_NE(vertical[1], vertical[2]);
  ASSERT_NE(horizontal[1], horizontal[2]);
  // A double line is two lines: two separate runs of pixels.
  EXPECT_GE(std::popcount(static_cast<unsigned>(vertical[2] ^ (vertical[2] >> 1))), 3);
  EXPECT_GE(std::popcount(horizontal[2] ^ (horizontal[2] >> 1)), 3);

  for (const BoxChar& c : kBoxChars) {
    SCOPED_TRACE(testing::Message() << "character " << std::hex << int{c.code});
    EXPECT_EQ(glyph(c.code)[0], vertical[c.up]);
    EXPECT_EQ(glyph(c.code)[15], vertical[c.down]);
    EXPECT_EQ(column_mask(c.code, 0), horizontal[c.left]);
    EXPECT_EQ(column_mask(c.code, 7), horizontal[c.right]);
  }
}

TEST(TextFont, BlocksAndShades) {
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(glyph(0xDB)[y], 0xFF) << "full block row " << y;
    EXPECT_EQ(glyph(0xDF)[y], y < 8 ? 0xFF : 0x00) << "upper half row " << y;
    EXPECT_EQ(glyph(0xDC)[y], y < 8 ? 0x00 : 0xFF) << "lower half row " << y;
    EXPECT_EQ(glyph(0xDD)[y], 0xF0) << "left half row " << y;
    EXPECT_EQ(glyph(0xDE)[y], 0x0F) << "right half row " << y;
  }
  // Light, medium and dark shade: a quarter, half and three quarters of the cell.
  EXPECT_EQ(pixels(0xB0), 32);
  EXPECT_EQ(pixels(0xB1), 64);
  EXPECT_EQ(pixels(0xB2), 96);
}

// --- Scan-out -------------------------------------------------------------------------------

// A machine in text mode and the picture of one of its frames.
struct TextScreen {
  hw::Machine machine;
  hw::ScreenImage image;

  void put(int row, int col, u8 code, u8 attribute) {
    auto& text = machine.vga().text_memory();
    text[static_cast<std::size_t>(row * 80 + col) * 2] = code;
    text[static_cast<std::size_t>(row * 80 + col) * 2 + 1] = attribute;
  }
  const hw::ScreenImage& picture(hw::u64 frame_number) {
    const hw::Frame frame(frame_number, 0, machine.vga().latch(), machine.vga());
    frame.picture(image);
    return image;
  }
  // Dot (x, y) of the cell at `row`, `col`: x 0..8, y 0..15.
  u8 dot(int row, int col, int x, int y) const {
    return image.indices[static_cast<std::size_t>(row * 16 + y) * 720 + static_cast<std::size_t>(col * 9 + x)];
  }
  // Scan lines of a cell that are all `colour` across the nine dots, as a bit mask.
  unsigned solid_lines(int row, int col, u8 colour) const {
    unsigned lines = 0;
    for (int y = 0; y < 16; ++y) {
      bool solid = true;
      for (int x = 0; x < 9; ++x) solid = solid && dot(row, col, x, y) == colour;
      if (solid) lines |= 1u << y;
    }
    return lines;
  }
};

u8 fg(u8 attribute) { return hw::text_colours(attribute).foreground; }
u8 bg(u8 attribute) { return hw::text_colours(attribute).background; }

TEST(TextScanOut, CellsAreNineBySixteenDotsWithTheLineCharactersRunningIntoTheNinth) {
  TextScreen t;
  hw::bios_set_cursor(t.machine, 24, 79);
  // Every code once, in yellow on blue, one to a cell.
  for (int code = 0; code < 256; ++code) t.put(code / 80, code % 80, static_cast<u8>(code), 0x1E);
  const hw::ScreenImage& image = t.picture(0);
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 400);
  ASSERT_EQ(image.indices.size(), 720u * 400u);
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(testing::Message() << "character " << std::hex << code);
    const int row = code / 80, col = code % 80;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool lit = glyph(static_cast<u8>(code))[y] & (0x80 >> x);
        ASSERT_EQ(t.dot(row, col, x, y), lit ? fg(0x1E) : bg(0x1E)) << x << "," << y;
      }
      const bool line_graphics = code >= 0xC0 && code <= 0xDF;
      ASSERT_EQ(t.dot(row, col, 8, y), line_graphics ? t.dot(row, col, 7, y) : bg(0x1E)) << "ninth dot, line " << y;
    }
  }
  // The rule shows on both sides: glyphs outside C0h..DFh reach their eighth column too (the
  // dark shade), and so do lines inside it.
  EXPECT_NE(column_mask(0xB2, 7), 0u);
  EXPECT_NE(column_mask(0xC4, 7), 0u);
}

TEST(TextScanOut, HorizontalLinesJoinAcrossCellsAndShadesDoNot) {
  TextScreen t;
  for (int col = 10; col < 13; ++col) {
    t.put(5, col, 0xC4, 0x07);  // light line
    t.put(6, col, 0xCD, 0x07);  // double line
    t.put(7, col, 0xB2, 0x07);  // dark shade
  }
  t.picture(0);
  const u8 lit = fg(0x07), dark = bg(0x07);
  for (const auto& [row, code] : {std::pair{5, u8{0xC4}}, std::pair{6, u8{0xCD}}}) {
    for (int y = 0; y < 16; ++y) {
      if (!(column_mask(code, 0) & (1u << y))) continue;
      for (int x = 0; x < 27; ++x) EXPECT_EQ(t.dot(row, 10 + x / 9, x % 9, y), lit) << row << ": dot " << x << ", line " << y;
    }
  }
  for (int y = 0; y < 16; ++y) EXPECT_EQ(t.dot(7, 10, 8, y), dark) << "shade's ninth dot, line " << y;
}

TEST(TextScanOut, Bit7BlinksTheCharacterSixteenFramesOnSixteenOff) {
  TextScreen t;
  hw::bios_set_cursor(t.machine, 24, 79);
  t.put(0, 0, 'B', 0x9C);  // light red on blue, blinking
  t.put(0, 1, 'B', 0x1C);  // the same, steady
  t.put(0, 2, 'B', 0xF0);  // blinking on grey: bit 7 is not a bright background
  const unsigned glyph_lines = [] {
    unsigned lines = 0;
    for (int y = 0; y < 16; ++y) lines |= glyph('B')[y] != 0 ? 1u << y : 0u;
    return lines;
  }();
  struct Case {
    hw::u64 frame;
    bool blinking_shown;
  };
  for (const Case c : {Case{0, true}, Case{15, true}, Case{16, false}, Case{31, false}, Case{32, true}, Case{48, false}}) {
    SCOPED_TRACE(c.frame);
    t.picture(c.frame);
    // A hidden character leaves its background: every line solid in it.
    EXPECT_EQ(t.solid_lines(0, 0, bg(0x9C)) == 0xFFFF, !c.blinking_shown);
    EXPECT_EQ(t.solid_lines(0, 1, bg(0x1C)), 0xFFFFu & ~glyph_lines);
    EXPECT_EQ(t.solid_lines(0, 2, bg(0xF0)) == 0xFFFF, !c.blinking_shown);
  }
  EXPECT_EQ(bg(0xF0), hw::text_attribute_palette()[7]);
}

// Cursor shapes as INT 10h AH=01h or the CRTC's ports set them, and the scan lines they cover.
// (AH=01h scales most shapes first: see the cursor emulation below.)
TEST(TextScanOut, TheCursorCoversTheLinesOfTheCrtcCursorRegisters) {
  struct Case {
    const char* how;
    u8 start, end;
    bool through_bios;
    unsigned lines;
  };
  const Case cases[] = {
      {"mode set's shape", 0xFF, 0xFF, false, 0x6000},  // 0Dh..0Eh
      {"whole cell", 0x00, 0x0F, true, 0xFFFF},
      {"upper half", 0x00, 0x07, false, 0x00FF},
      {"one line", 0x05, 0x05, false, 0x0020},
      {"hidden by bit 5", 0x20, 0x0F, true, 0},
      {"start after end", 0x0A, 0x04, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TextScreen t;
    if (c.start != 0xFF) {
      if (c.through_bios) {
        hw::Registers r;
        r.ax = 0x0100;
        r.cx = static_cast<u16>(c.start << 8 | c.end);
        t.machine.software_interrupt(0x10, r);
        r.ax = 0x0300;
        t.machine.software_interrupt(0x10, r);
        EXPECT_EQ(r.cx, static_cast<u16>(c.start << 8 | c.end)) << "AH=03h reports the shape";
      } else {
        t.machine.out16(hw::kCrtcIndex, static_cast<u16>(c.start << 8 | hw::kCrtcCursorStart));
        t.machine.out16(hw::kCrtcIndex, static_cast<u16>(c.end << 8 | hw::kCrtcCursorEnd));
      }
    }
    hw::bios_set_cursor(t.machine, 3, 7);
    t.put(3, 7, ' ', 0x4E);  // yellow on red
    t.picture(0);
    EXPECT_EQ(t.solid_lines(3, 7, fg(0x4E)), c.lines);
    // On for eight frames, off for eight.
    t.picture(8);
    EXPECT_EQ(t.solid_lines(3, 7, fg(0x4E)), 0u);
    t.picture(16);
    EXPECT_EQ(t.solid_lines(3, 7, fg(0x4E)), c.lines);
  }
}

// INT 10h AH=01h takes a shape for the CGA's 8-line cell and shows it scaled to the 16-line
// cell, as a VGA BIOS's cursor emulation does; AH=03h still reports the shape as given.
TEST(TextScanOut, TheBiosScalesCgaCursorShapesToTheSixteenLineCell) {
  struct Case {
    u16 shape;       // CX for AH=01h
    unsigned lines;  // the scan lines the cursor covers
  };
  constexpr auto span = [](int first, int last) { return ((2u << last) - 1) & ~((1u << first) - 1); };
  const Case cases[] = {
      {0x0607, span(13, 14)},  // the CGA underline: the VGA's own underline
      {0x0D0E, span(13, 14)},  // the VGA underline stays where it is
      {0x0E0F, span(13, 14)},  // two lines: moved to end on the last line but one
      {0x0507, span(12, 14)},  // three lines: the same
      {0x0F0F, span(14, 14)},  // one line
      {0x0007, span(0, 15)},   // the CGA's full block: the whole cell
      {0x0209, span(2, 15)},   // tall from near the top: down to the bottom line
      {0x0407, span(8, 15)},   // tall from lower down: the lower half
      {0x0103, span(1, 3)},    // in the top four lines: as given
      {0x0000, span(0, 0)},
      {0x0F0E, span(14, 15)},  // start after end: from the end line to the bottom
      {0x0706, span(6, 15)},
      {0x0700, 0},             // start after end on line 0: as given, so none
      {0x2007, 0},             // hidden by bit 5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "CX " << std::hex << c.shape);
    TextScreen t;
    hw::Registers r;
    r.ax = 0x0100;
    r.cx = c.shape;
    t.machine.software_interrupt(0x10, r);
    hw::bios_set_cursor(t.machine, 3, 7);
    t.put(3, 7, ' ', 0x4E);
    t.picture(0);
    EXPECT_EQ(t.solid_lines(3, 7, fg(0x4E)), c.lines);
    r.ax = 0x0300;
    t.machine.software_interrupt(0x10, r);
    EXPECT_EQ(r.cx, c.shape) << "AH=03h reports the shape as given";
  }
  // With the emulation off (bit 0 of 0040:0087h), the shape goes to the CRTC as it is.
  TextScreen t;
  t.machine.poke(0x0040, 0x0087, 0x01);
  hw::Registers r;
  r.ax = 0x0100;
  r.cx = 0x0607;
  t.machine.software_interrupt(0x10, r);
  hw::bios_set_cursor(t.machine, 3, 7);
  t.put(3, 7, ' ', 0x4E);
  t.picture(0);
  EXPECT_EQ(t.solid_lines(3, 7, fg(0x4E)), span(6, 7));
}

TEST(TextScanOut, TheCursorStandsWhereTheCrtcCursorLocationSays) {
  TextScreen t;
  // Straight into Cursor Location High and Low: row 2, column 5 is cell 165.
  t.machine.out16(hw::kCrtcIndex, static_cast<u16>(0 << 8 | hw::kCrtcCursorLocationHigh));
  t.machine.out16(hw::kCrtcIndex, static_cast<u16>(165 << 8 | hw::kCrtcCursorLocationLow));
  t.picture(0);
  const u8 grey = fg(0x07);
  EXPECT_EQ(t.solid_lines(2, 5, grey), 0x6000u);
  EXPECT_EQ(t.solid_lines(0, 0, grey), 0u);
  // The BIOS moves it through the same registers.
  hw::bios_set_cursor(t.machine, 24, 79);
  t.picture(0);
  EXPECT_EQ(t.solid_lines(2, 5, grey), 0u);
  EXPECT_EQ(t.solid_lines(24, 79, grey), 0x6000u);
  // A program moves it with INT 10h AH=02h, which keeps the position in the data area too.
  t.machine.set_cursor_position(10, 40);
  t.picture(0);
  EXPECT_EQ(t.solid_lines(24, 79, grey), 0u);
  EXPECT_EQ(t.solid_lines(10, 40, grey), 0x6000u);
  EXPECT_EQ(t.machine.cursor_row(), 10);
  EXPECT_EQ(t.machine.cursor_col(), 40);
}

TEST(PelMask, MasksEveryIndexOfBothModesButNotTheScreenDump) {
  TextScreen t;
  t.put(0, 0, 0xDB, 0x1E);  // full block: yellow (DAC 3Eh) on blue (DAC 01h)
  t.machine.out(hw::kDacPelMask, 0x0F);
  EXPECT_EQ(t.machine.in(hw::kDacPelMask), 0x0F);
  t.picture(0);
  EXPECT_EQ(t.dot(0, 0, 0, 0), fg(0x1E) & 0x0F);
  EXPECT_EQ(t.dot(0, 0, 8, 0), fg(0x1E) & 0x0F);
  EXPECT_EQ(t.dot(0, 1, 0, 0), bg(0x07) & 0x0F);
  for (const u8 index : t.image.indices) ASSERT_EQ(index & 0xF0, 0);

  t.machine.set_video_mode(hw::kModeGraphics320x200);
  EXPECT_EQ(t.machine.in(hw::kDacPelMask), 0xFF) << "a mode set opens the mask again";
  t.machine.vga_frame().fill(0, 0xAB, 64000);
  t.machine.out(hw::kDacPelMask, 0x3C);
  const hw::Frame frame(0, 0, t.machine.vga().latch(), t.machine.vga());
  frame.picture(t.image);
  ASSERT_EQ(t.image.width, 320);
  ASSERT_EQ(t.image.height, 400);
  EXPECT_EQ(t.image.indices[0], 0xAB & 0x3C);
  EXPECT_EQ(t.image.indices[399 * 320 + 319], 0xAB & 0x3C);
  std::vector<u8> dump;
  frame.scan_out(dump);
  EXPECT_EQ(dump[0], 0xAB);
}

TEST(GraphicsScanOut, ThePictureIsTheScanLinesThemselves) {
  hw::Machine machine;
  machine.set_video_mode(hw::kModeGraphics320x200);
  for (u16 y = 0; y < 200; ++y) machine.vga_frame().fill(static_cast<u16>(y * 320), static_cast<u8>(y * 3 + 1), 320);
  machine.set_start_address(80);
  machine.set_line_compare(150);
  const hw::Frame frame(0, 0, machine.vga().latch(), machine.vga());
  hw::ScreenImage image;
  frame.picture(image);
  std::vector<u8> dump;
  frame.scan_out(dump);
  EXPECT_EQ(image.indices, dump);
  EXPECT_EQ(image.indices[0], 4);        // row 1 from the start address
  EXPECT_EQ(image.indices[151 * 320], 1);  // after the split, row 0
}

}  // namespace
