// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in assets: the glyph table's band rule, the palette ramps the shading relies on,
// the picture's see-through area and lamp, the sprites, the texts; and the sources they are
// built from, including how broken sources are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "authoring/roster_sources.h"
#include "roster/assets.h"

namespace {

using roster::GlyphBox;
using roster::builtin_assets;

TEST(GlyphTable, BandRuleGivesTheStatedBoxes) {
  const auto boxes = roster::glyph_boxes_by_band_rule();
  struct Case {
    unsigned code;
    GlyphBox box;
  };
  const Case cases[] = {
      {33, {0, 8, 0, 20}},      {34, {9, 15, 0, 20}},    {61, {309, 315, 0, 20}}, {62, {0, 9, 22, 42}},
      {83, {306, 319, 22, 42}}, {84, {0, 12, 44, 64}},   {96, {167, 172, 44, 64}}, {87, {45, 72, 44, 64}},
  };
  for (const auto& c : cases) EXPECT_EQ(boxes[c.code - 33], c.box) << "code " << c.code;

  int narrowest = 1000, widest = 0;
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    const int width = boxes[k].x1 - boxes[k].x0;
    narrowest = std::min(narrowest, width);
    widest = std::max(widest, width);
    EXPECT_EQ(boxes[k].y1 - boxes[k].y0 + 1, 21) << "code " << 33 + k;
    EXPECT_LE(boxes[k].x1, 320);
    if (k > 0 && boxes[k].y0 == boxes[k - 1].y0) {
      EXPECT_EQ(boxes[k].x0, boxes[k - 1].x1 + 1) << "code " << 33 + k;
    }
  }
  EXPECT_EQ(narrowest, 4);
  EXPECT_EQ(widest, 27);
}

TEST(GlyphTable, BuiltInTableIsTheBandRuleInLittleEndianRecords) {
  const auto& table = builtin_assets().glyph_table;
  EXPECT_EQ(table, roster::glyph_table_bytes(roster::glyph_boxes_by_band_rule()));
  // Code 83's record: x0 = 306 = 0x0132, x1 = 319 = 0x013F, y0 = 22, y1 = 42.
  const std::size_t at = (83 - 33) * 8;
  const std::uint8_t record[8] = {0x32, 0x01, 0x3F, 0x01, 22, 0, 42, 0};
  EXPECT_TRUE(std::equal(record, record + 8, table.begin() + at));
}

TEST(BuiltInPalette, RampsGreysAndSpriteColours) {
  const auto& pal = builtin_assets().palette;
  const auto rgb = [&](int n) { return std::array<int, 3>{pal[3 * n], pal[3 * n + 1], pal[3 * n + 2]}; };
  const std::array<std::array<int, 3>, 8> ramps[3] = {
      {{{0, 27, 29}, {0, 23, 24}, {0, 19, 20}, {0, 15, 16}, {0, 11, 12}, {0, 7, 7}, {0, 3, 3}, {0, 0, 0}}},
      {{{14, 15, 28}, {12, 12, 24}, {9, 10, 19}, {7, 8, 15}, {5, 6, 11}, {3, 3, 7}, {1, 1, 3}, {0, 0, 0}}},
      {{{28, 28, 34}, {24, 24, 29}, {19, 19, 24}, {15, 15, 19}, {11, 11, 14}, {7, 7, 9}, {3, 3, 4}, {0, 0, 0}}},
  };
  const int firsts[3] = {192, 200, 213};
  for (int ramp = 0; ramp < 3; ++ramp) {
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rgb(firsts[ramp] + i), ramps[ramp][i]) << "entry " << firsts[ramp] + i;
  }
  EXPECT_EQ(rgb(232), (std::array<int, 3>{54, 54, 63}));
  EXPECT_EQ(rgb(239), (std::array<int, 3>{0, 1, 63}));
  for (int n = 233; n <= 239; ++n) EXPECT_LT(rgb(n)[0] + rgb(n)[1], rgb(n - 1)[0] + rgb(n - 1)[1]) << n;
  EXPECT_EQ(rgb(0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(rgb(132), (std::array<int, 3>{18, 18, 18}));
  EXPECT_EQ(rgb(133), (std::array<int, 3>{22, 22, 22}));
  EXPECT_EQ(rgb(112), (std::array<int, 3>{50, 54, 63}));  // the bolts' blue-white core
  EXPECT_EQ(rgb(163), (std::array<int, 3>{17, 19, 38}));  // and their violet-blue rim
  for (int n = 0; n < 768; ++n) EXPECT_LE(pal[n], 63) << "byte " << n;
}

TEST(BuiltInGlyphSheet, InkColoursFollowTheRowsAndEveryGlyphHasInk) {
  const auto& a = builtin_assets();
  ASSERT_EQ(a.glyph_sheet.size(), 23'052u);
  EXPECT_TRUE(std::all_of(a.glyph_sheet.end() - 12, a.glyph_sheet.end(), [](auto v) { return v == 0; }));
  for (const int guide : {21, 43, 65}) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(a.glyph_sheet[guide * 320 + x], 232) << "row " << guide;
  }
  for (std::size_t k = 0; k < 64; ++k) {
    const GlyphBox b = roster::glyph_box(a.glyph_table, k);
    int ink = 0;
    for (int r = 0; r <= b.y1 - b.y0; ++r) {
      const int colour = r < 10 ? 192 : r == 10 ? 213 : 200;
      for (int x = b.x0; x < b.x1; ++x) {
        const int v = a.glyph_sheet[(b.y0 + r) * 320 + x];
        ASSERT_TRUE(v == 0 || v == colour) << "code " << 33 + k << " row " << r << " column " << x << ": " << v;
        ink += v != 0;
      }
    }
    EXPECT_GT(ink, 0) << "code " << 33 + k;
  }
}

TEST(BuiltInPicture, SeeThroughWindowOpaqueLintelAndTheLampInItsRows) {
  const auto& pic = builtin_assets().picture;
  ASSERT_EQ(pic.size(), 64'000u);
  const auto zeros_in_rows = [&](int y0, int y1) {
    return static_cast<double>(std::count(pic.begin() + y0 * 320, pic.begin() + (y1 + 1) * 320, 0)) / ((y1 - y0 + 1) * 320);
  };
  EXPECT_GT(zeros_in_rows(55, 150), 0.7);   // most of the path is see-through
  EXPECT_LT(zeros_in_rows(26, 52), 0.02);   // the lintel is nearly opaque
  EXPECT_EQ(zeros_in_rows(159, 199), 0.0);  // nothing below the sill
  // Names are centred, so the middle of the path must be open from the sill to the lintel.
  for (int y = 56; y <= 138; ++y) EXPECT_EQ(pic[y * 320 + 160], 0) << "row " << y;
  // ... and the opening is centred on the names' middle, columns 159 and 160.
  for (int y = 56; y <= 138; ++y) {
    const auto row = pic.begin() + y * 320;
    const auto first = std::find(row, row + 320, 0) - row;
    const auto last = 319 - (std::find(std::make_reverse_iterator(row + 320), std::make_reverse_iterator(row), 0) -
                             std::make_reverse_iterator(row + 320));
    EXPECT_NEAR(static_cast<double>(first + last) / 2.0, 159.5, 1.0) << "row " << y << ": open from " << first << " to " << last;
  }
  int lamp = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (pic[y * 320 + x] != 132) continue;
      ++lamp;
      EXPECT_TRUE(y >= 41 && y <= 64) << "colour 132 at row " << y;
    }
  }
  EXPECT_GT(lamp, 50);
}

TEST(BuiltInSprites, SizesColoursAndARimAroundEveryCore) {
  const auto& a = builtin_assets();
  const std::size_t sizes[3] = {2914, 1682, 1404};
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& s = a.sprites[k];
    const auto& shape = roster::kSpriteShapes[k];
    ASSERT_EQ(s.size(), sizes[k]);
    int core = 0;
    for (int x = 0; x < shape.width; ++x) {
      for (int y = 0; y < shape.height; ++y) {
        const int v = s[std::size_t(x) * shape.height + y];
        ASSERT_TRUE(v == 0 || v == 112 || v == 163) << "sprite " << k + 1 << ": " << v;
        if (v != 112) continue;
        ++core;
        // A core pixel never touches the transparent ground directly.
        for (int dx = -1; dx <= 1; ++dx) {
          for (int dy = -1; dy <= 1; ++dy) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= shape.width || ny >= shape.height) continue;
            EXPECT_NE(s[std::size_t(nx) * shape.height + ny], 0) << "sprite " << k + 1 << " at " << x << "," << y;
          }
        }
      }
    }
    EXPECT_GT(core, 20) << "sprite " << k + 1;
  }
}

TEST(BuiltInTexts, TwelveTextsThatFitTheirLine) {
  for (const auto& text : builtin_assets().name_texts) {
    const std::string s(text.begin(), text.end());
    EXPECT_GE(s.size(), 5u) << s;
    EXPECT_LE(s.size(), 14u) << s;
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](auto c) { return c >= 32 && c <= 96; })) << s;
    const int width = roster::text_width(builtin_assets().glyph_table, text);
    EXPECT_GE(width, 77) << s;
    EXPECT_LE(width, 180) << s;
  }
}

// The names show through colour 0 in the rows they are merged into, 49..169, and nowhere else.
TEST(AssetCheck, NamesCanShowOnlyWithColour0WhereTheyRise) {
  EXPECT_TRUE(roster::names_can_show(builtin_assets()));
  struct Case {
    std::size_t row;  // the one row of the picture that keeps a colour-0 pixel, or 200 for none
    bool shows;
  };
  for (const Case c : {Case{200, false}, Case{48, false}, Case{49, true}, Case{169, true}, Case{170, false}}) {
    roster::RosterAssets assets = builtin_assets();
    std::replace(assets.picture.begin(), assets.picture.end(), std::uint8_t{0}, std::uint8_t{1});
    if (c.row < 200) assets.picture[c.row * 320 + 319] = 0;
    EXPECT_EQ(roster::names_can_show(assets), c.shows) << "row " << c.row;
  }
}

std::string source_dir() { return ROSTER_ASSET_SOURCES; }

TEST(AssetSources, CommittedSourcesBuildTheEmbeddedAssets) {
  const auto build = authoring::build_roster(source_dir() + "/roster.toml");
  ASSERT_TRUE(build.assets) << (build.problems.empty() ? "" : build.problems[0]);
  EXPECT_TRUE(build.warnings.empty()) << build.warnings[0];
  const auto packed = roster::pack_assets(*build.assets);
  const auto embedded = roster::builtin_asset_bytes();
  EXPECT_TRUE(std::equal(packed.begin(), packed.end(), embedded.begin(), embedded.end()));
}

TEST(AssetSources, ImagesThatEndEarlyOrAreNoRosterImageAreRefused) {
  const auto embedded = roster::builtin_asset_bytes();
  struct Case {
    std::span<const std::uint8_t> bytes;
    std::string expected;
  };
  std::vector<std::uint8_t> other_magic(embedded.begin(), embedded.end());
  other_magic[15] = 2;
  std::vector<std::uint8_t> huge_sheet(embedded.begin(), embedded.end());
  huge_sheet[16 + 768 + 64000 + 512 + 1] = 0xFF;  // the sheet's size, high byte
  const Case cases[] = {
      {embedded.first(embedded.size() - 1),
       "roster image ends inside the name texts at byte " + std::to_string(embedded.size() - 1)},
      {embedded.first(1000), "roster image ends inside the picture at byte 1000"},
      {embedded.first(10), "not a roster image (it does not start with \"Retrace roster\", 1Ah, 01h)"},
      {other_magic, "not a roster image (it does not start with \"Retrace roster\", 1Ah, 01h)"},
      {huge_sheet, "roster image gives a glyph sheet of 65292 bytes, it must be 1..64000"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(roster::unpack_assets(c.bytes, error));
    EXPECT_EQ(error, c.expected);
  }
}

void set_box(roster::RosterAssets& a, std::size_t k, GlyphBox b) {
  const std::uint16_t f[4] = {b.x0, b.x1, b.y0, b.y1};
  for (std::size_t i = 0; i < 4; ++i) {
    a.glyph_table[k * 8 + 2 * i] = static_cast<std::uint8_t>(f[i]);
    a.glyph_table[k * 8 + 2 * i + 1] = static_cast<std::uint8_t>(f[i] >> 8);
  }
}

// Each case breaks one requirement of otherwise built-in assets.
TEST(AssetCheck, NamesTheMemberAndEntryOfEveryBrokenRequirement) {
  struct Case {
    void (*mutate)(roster::RosterAssets&);
    std::string expected;
  };
  const Case cases[] = {
      {[](roster::RosterAssets& a) { a.palette[3 * 7 + 1] = 64; }, "palette entry 7: g is 64, a DAC value is 0..63"},
      {[](roster::RosterAssets& a) { set_box(a, 0, {10, 9, 0, 20}); },
       "glyph_table[0] (code 33 '!'): x0 10 and x1 9 must keep x0 <= x1 <= 320"},
      {[](roster::RosterAssets& a) { set_box(a, 1, {0, 321, 0, 20}); },
       "glyph_table[1] (code 34 '\"'): x0 0 and x1 321 must keep x0 <= x1 <= 320"},
      {[](roster::RosterAssets& a) { set_box(a, 2, {0, 5, 5, 4}); },
       "glyph_table[2] (code 35 '#'): y0 5 is below y1 4 (y1 is the last row)"},
      {[](roster::RosterAssets& a) { set_box(a, 3, {0, 5, 0, 21}); },
       "glyph_table[3] (code 36 '$'): is 22 rows tall, the line holds 21"},
      // The sheet's last row holds only 12 bytes: a box may reach into them but no further.
      {[](roster::RosterAssets& a) { set_box(a, 4, {0, 13, 62, 72}); },
       "glyph_table[4] (code 37 '%'): row 72 reaches past the glyph sheet's 23052 bytes"},
      {[](roster::RosterAssets& a) { a.palette[3 * 195 + 2] = 40; },
       "glyph_sheet[0] (code 33 '!'): ink colour 192 must head eight entries that grow darker, but entry 195 is not "
       "darker than entry 194"},
      {[](roster::RosterAssets& a) { a.glyph_sheet[5 * 320 + 3] = 250; },
       "glyph_sheet[0] (code 33 '!'): ink colour 250 needs the entries 250..257 for its shades, past entry 255"},
      {[](roster::RosterAssets& a) { a.name_texts[11] = std::vector<std::uint8_t>(25, 'W'); },
       "name_texts[11]: is 675 pixels wide, 355 more than the 320-pixel line holds"},
      {[](roster::RosterAssets& a) { a.name_texts[2] = std::vector<std::uint8_t>(256, ' '); },
       "name_texts[2]: is 256 codes long, at most 255 fit"},
  };
  EXPECT_TRUE(roster::check_assets(builtin_assets()).empty());
  for (const Case& c : cases) {
    roster::RosterAssets assets = builtin_assets();
    c.mutate(assets);
    const auto problems = roster::check_assets(assets);
    ASSERT_EQ(problems.size(), 1u) << c.expected;
    EXPECT_EQ(roster::describe(problems[0]), c.expected);
  }
}

}  // namespace
