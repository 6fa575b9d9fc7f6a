// The text-mode character set: every glyph drawn, and the line characters meeting their
// neighbours exactly at the cell edges.
#include "host/text_font.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>
#include <cstring>

#include "host/cp437.h"
#include "host/screen_render.h"
#include "hw/machine.h"

namespace {

using hw::u8;

const u8* glyph(u8 code) { return host::text_font().data() + code * 16u; }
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
    if (host::cp437_is_blank(c)) EXPECT_EQ(pixels(c), 0) << code;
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

}  // namespace

namespace {

// Text mode as the monitor shows it: glyphs in the attribute's colours through the attribute
// palette, blinking characters and the cursor by the frame number.
struct TextFrame {
  hw::Machine machine;
  std::vector<u8> screen, indices;
  TextFrame() {
    auto& text = machine.vga().text_memory();
    text[0] = 'A';
    text[1] = 0x1E;   // yellow on blue
    text[2] = 'B';
    text[3] = 0x9C;   // light red on blue, blinking
  }
  // DAC index of pixel (x, y) of the cell at row 0, column `col`.
  u8 pixel(hw::u64 frame_number, int col, int x, int y, u8 cursor_col = 40) {
    const hw::Frame frame(frame_number, 0, machine.vga().latch(), machine.vga(), 0, cursor_col);
    frame.scan_out(screen);
    host::render_screen(frame, screen, indices);
    return indices[static_cast<std::size_t>(y) * host::kScreenWidth + static_cast<std::size_t>(col * 8 + x)];
  }
};

TEST(TextScreenRender, GlyphsBlinkAndCursorAsTheVgaShowsThem) {
  TextFrame t;
  const auto& palette = hw::text_attribute_palette();
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool lit = glyph('A')[y] & (0x80 >> x);
      ASSERT_EQ(t.pixel(0, 0, x, y), lit ? palette[0xE] : palette[0x1]) << x << "," << y;
    }
  }
  // Blinking text shows for 16 frames and hides for 16; its background stays.
  int lit_on = 0, lit_off = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      lit_on += t.pixel(5, 1, x, y) == palette[0xC];
      lit_off += t.pixel(20, 1, x, y) == palette[0xC];
      EXPECT_EQ(t.pixel(20, 1, x, y), palette[0x1]);
    }
  }
  EXPECT_EQ(lit_on, pixels('B'));
  EXPECT_EQ(lit_off, 0);
  // The cursor: scan lines 13 and 14 in the text colour, on for 8 frames, off for 8.
  for (int y = 0; y < 16; ++y) {
    const bool cursor_line = y == 13 || y == 14;
    const bool lit = glyph('A')[y] & 0x80;
    EXPECT_EQ(t.pixel(3, 0, 0, y, 0), cursor_line || lit ? palette[0xE] : palette[0x1]) << y;
    EXPECT_EQ(t.pixel(11, 0, 0, y, 0), lit ? palette[0xE] : palette[0x1]) << y;
  }
}

}  // namespace
