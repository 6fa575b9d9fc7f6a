// SPDX-License-Identifier: GPL-3.0-or-later
// The proportional text renderer: centring, blanks, the upper-casing that only draw_glyph
// does, clearing between texts, and clipping of a text wider than the line.
#include <gtest/gtest.h>

#include "roster_rig.h"

namespace {

using roster_tests::RosterRig;

class Renderer : public ::testing::Test, protected RosterRig {
 protected:
  void SetUp() override {
    roster::load_font(roster);
    // What lies around the line, so that a write outside it shows.
    for (unsigned i = roster::kLineBytes; i < 0x10000; ++i) roster.line_buffer->set_byte(static_cast<hw::u16>(i), 0xEE);
    for (unsigned i = 0; i < roster::kLineBytes; ++i) roster.line_buffer->set_byte(static_cast<hw::u16>(i), 0x55);
  }
  void render(const std::vector<hw::u8>& codes) {
    put_text(text, codes);
    roster::render_line(roster, text, 0);
  }
  int measure(const std::vector<hw::u8>& codes) {
    put_text(text, codes);
    return roster::measure_centered(roster, text, 0);
  }
  roster::GlyphBox box(int code) const { return roster::glyph_box(roster.assets.glyph_table, code - 33); }
  // Columns [from, to) of every line row hold the box of `code`.
  void expect_box_at(int code, int from) const {
    const auto b = box(code);
    for (int r = 0; r < 21; ++r) {
      for (int x = 0; x < b.x1 - b.x0; ++x) ASSERT_EQ(line(from + x, r), sheet(b.x0 + x, b.y0 + r)) << "row " << r;
    }
  }
  void expect_zero(int from, int to) const {
    for (int r = 0; r < 21; ++r) {
      for (int x = from; x < to; ++x) ASSERT_EQ(line(x, r), 0) << "column " << x << " row " << r;
    }
  }
  void expect_outside_untouched() const {
    for (unsigned i = roster::kLineBytes; i < 0x10000; ++i) {
      ASSERT_EQ(roster.line_buffer->byte(static_cast<hw::u16>(i)), 0xEE) << "byte " << i;
    }
  }
  hw::Segment text;
};

TEST_F(Renderer, MeasuresAdvancesWithoutUpperCasing) {
  struct Case {
    std::vector<hw::u8> codes;
    int start;
  };
  const Case cases[] = {
      {{}, 160},
      {codes("   "), 145},
      {{87}, 147},               // width 27: 160 - 13
      {{65, 98}, 148},           // 15 + a 10-pixel blank
      {{97}, 155},               // a small letter is a blank here
      {{65, 66, 67, 68, 69, 70}, 160 - (15 + 13 + 15 + 16 + 11 + 11) / 2},
      {{33, 34, 0, 255}, 160 - (8 + 6 + 10 + 10) / 2},
  };
  for (const auto& c : cases) EXPECT_EQ(measure(c.codes), c.start) << c.codes.size() << " codes";
}

TEST_F(Renderer, BlankTextsClearTheLine) {
  render({});
  expect_zero(0, 320);
  render(codes("   "));
  expect_zero(0, 320);
  EXPECT_EQ(roster.line_buffer->byte(roster::kLineBytes), 0xEE);  // the spare byte is not touched
}

TEST_F(Renderer, SingleWideGlyphIsCentred) {
  render({87});
  expect_zero(0, 147);
  expect_box_at(87, 147);
  expect_zero(174, 320);
}

TEST_F(Renderer, SmallLetterInATextIsSkippedAsABlank) {
  render({65, 98});
  expect_zero(0, 148);
  expect_box_at(65, 148);
  expect_zero(163, 320);
}

TEST_F(Renderer, DrawGlyphUpperCasesSmallLettersAndSkipsBlanks) {
  render({});
  roster::draw_glyph(roster, 100, 97);
  expect_box_at(65, 100);
  render({});
  roster::draw_glyph(roster, 100, 32);
  roster::draw_glyph(roster, 100, 123);
  roster::draw_glyph(roster, 100, 200);
  expect_zero(0, 320);
}

TEST_F(Renderer, SecondTextLeavesNoTraceOfTheFirst) {
  render(codes("WWW"));
  render({73});  // I, 8 wide: 156..163
  expect_zero(0, 156);
  expect_box_at(73, 156);
  expect_zero(164, 320);
}

TEST_F(Renderer, TextWiderThanTheLineShowsItsMiddleClippedToTheLine) {
  // 20 x W is 540 pixels: it starts at column -110 and would end at 430.
  const std::vector<hw::u8> wide(20, 87);
  EXPECT_EQ(measure(wide), -110);
  render(wide);
  expect_outside_untouched();
  // The fifth W stands at -110 + 4 x 27 = -2: its columns 2.. land from column 0 on.
  const auto b = box(87);
  for (int r = 0; r < 21; ++r) {
    for (int x = 0; x < 25; ++x) ASSERT_EQ(line(x, r), sheet(b.x0 + 2 + x, b.y0 + r));
  }
  // The twelfth W starts at column 187 and lies wholly inside.
  expect_box_at(87, 187);
  // Glyphs placed far off either end draw nothing, and one across the right end is cut.
  render({});
  roster::draw_glyph(roster, -32000, 87);
  roster::draw_glyph(roster, 32000, 87);
  expect_zero(0, 320);
  roster::draw_glyph(roster, 310, 87);
  for (int r = 0; r < 21; ++r) {
    for (int x = 0; x < 10; ++x) ASSERT_EQ(line(310 + x, r), sheet(b.x0 + x, b.y0 + r));
  }
  expect_outside_untouched();
}

TEST_F(Renderer, WidestBuiltInTextSpansColumns70To249) {
  // Ten O of 18 pixels: the widest total the built-in texts may have, 180.
  const std::vector<hw::u8> t(10, 79);
  EXPECT_EQ(measure(t), 70);
  render(t);
  expect_zero(0, 70);
  expect_zero(250, 320);
  bool ink_at_left = false, ink_at_right = false;
  for (int r = 0; r < 21; ++r) {
    ink_at_left |= line(70, r) != 0 || line(71, r) != 0;
    ink_at_right |= line(248, r) != 0 || line(247, r) != 0;
  }
  EXPECT_TRUE(ink_at_left && ink_at_right);
}

}  // namespace
