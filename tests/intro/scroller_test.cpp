// SPDX-License-Identifier: GPL-3.0-or-later
// The path scroller and its script reader, frame by frame on small crafted images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "intro/image_file.h"
#include "tests/support/fixture_image.h"
#include "tests/support/show_rig.h"

namespace {

using fixtures::ShowRig;
using hw::u16;
using hw::u8;

// Numbered glyphs: script byte 'a' + j shows glyph j, whose column i holds colour 1 + 20j + i
// in every row, so a strip pixel tells which glyph and which of its columns it came from.
constexpr u8 glyph(unsigned j) { return static_cast<u8>('a' + j); }
constexpr u8 glyph_pixel(unsigned j, unsigned column) { return static_cast<u8>(1 + 20 * j + column); }

struct Geometry {
  unsigned path = 120;
  unsigned width = 17;
  unsigned height = 2;
  unsigned speed = 1;
  std::vector<u8> script;
};

intro::IntroBlocks scroller_image(const Geometry& g) {
  fixtures::ImageOptions options;
  options.path_columns = g.path;
  options.glyph_width = g.width;
  options.glyph_height = g.height;
  options.scroll_speed = g.speed;
  options.script = g.script;
  intro::IntroBlocks image = fixtures::make_image(options);
  for (unsigned j = 0; j < 12; ++j) {
    const unsigned origin = (100 + j * 5) * 320;
    image.fields().glyph_offset[glyph(j)].set(static_cast<u16>(origin));
    for (unsigned r = 0; r < 5; ++r) {
      for (unsigned i = 0; i < 17; ++i) image.font.set_byte(static_cast<u16>(origin + r * 320 + i), glyph_pixel(j, i));
    }
  }
  return image;
}

std::vector<u8> twelve_glyphs_then_restart() {
  std::vector<u8> script;
  for (unsigned j = 0; j < 12; ++j) script.push_back(glyph(j));
  script.push_back(intro::kCommandRestart);
  return script;
}

struct Scroller : ShowRig {
  explicit Scroller(const Geometry& g) : ShowRig(scroller_image(g)), geometry(g) { start_scroller(); }
  unsigned stride() const { return geometry.path + geometry.width; }
  u8 strip_at(unsigned row, unsigned column) const { return strip()[row * stride() + column]; }
  std::vector<u8> visible_row(unsigned row) const {
    return {strip() + row * stride(), strip() + row * stride() + geometry.path};
  }
  Geometry geometry;
};

// ---------------------------------------------------------------------------------------------
// The fetch rule: a glyph is due when the phase reaches glyph_width - 1, so the pitch between
// two glyph starts is the first multiple of the speed that reaches 16 for 17-pixel glyphs.

struct PitchCase {
  unsigned speed;
  unsigned pitch;
};

class GlyphPitch : public testing::TestWithParam<PitchCase> {};

std::string pitch_name(const testing::TestParamInfo<PitchCase>& info) { return "speed_" + std::to_string(info.param.speed); }

TEST_P(GlyphPitch, FetchesEveryPitchOverSpeedFrames) {
  const PitchCase c = GetParam();
  Geometry g;
  g.path = 200;
  g.height = 1;
  g.speed = c.speed;
  g.script = twelve_glyphs_then_restart();
  Scroller rig(g);

  std::vector<unsigned> fetch_frames;
  const unsigned frames = 150 / c.speed + 1;
  for (unsigned f = 0; f < frames; ++f) {
    const u16 before = rig.image.script_pos.get();
    rig.frame();
    if (rig.image.script_pos.get() != before) fetch_frames.push_back(f);
  }
  ASSERT_GE(fetch_frames.size(), 4u);
  EXPECT_EQ(fetch_frames.front(), 0u);  // the first frame always fetches
  for (std::size_t i = 1; i < fetch_frames.size(); ++i) {
    EXPECT_EQ((fetch_frames[i] - fetch_frames[i - 1]) * c.speed, c.pitch) << "fetch " << i;
  }

  // On the strip: the starts of neighbouring glyphs stand one pitch apart.
  const std::vector<u8> row = rig.visible_row(0);
  std::vector<std::ptrdiff_t> starts;
  for (unsigned j = 0; j < 12; ++j) {
    const auto at = std::find(row.begin(), row.end(), glyph_pixel(j, 0));
    if (at != row.end()) starts.push_back(at - row.begin());
  }
  ASSERT_GE(starts.size(), 4u);
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], c.pitch) << "glyph " << i;
}

INSTANTIATE_TEST_SUITE_P(Width17, GlyphPitch,
                         testing::Values(PitchCase{1, 16}, PitchCase{2, 16}, PitchCase{3, 18}, PitchCase{4, 16},
                                         PitchCase{5, 20}, PitchCase{6, 18}, PitchCase{7, 21}, PitchCase{8, 16},
                                         PitchCase{16, 16}, PitchCase{17, 17}),
                         pitch_name);

TEST(Strip, GapsShowWhatTheSingleShiftCarriedIntoTheMargins) {
  // Speed 3 leaves one column between 17-pixel glyphs. The last row keeps the last three
  // bytes it had, so the gap repeats the glyph's column 14; the row above takes the first
  // columns of the row below, which stay colour 0 until the text has reached the path's start.
  Geometry g;
  g.speed = 3;
  g.script = twelve_glyphs_then_restart();
  Scroller rig(g);
  for (int f = 0; f < 30; ++f) rig.frame();
  unsigned gaps_seen = 0;
  for (unsigned j = 0; j < 12; ++j) {
    const std::vector<u8> last_row = rig.visible_row(1);
    const auto start = std::find(last_row.begin(), last_row.end(), glyph_pixel(j, 0)) - last_row.begin();
    const auto gap = static_cast<unsigned>(start + 17);
    if (gap >= g.path || rig.strip_at(1, gap + 1) != glyph_pixel(j + 1, 0)) continue;
    EXPECT_EQ(rig.strip_at(1, gap), glyph_pixel(j, 14)) << "after glyph " << j;
    EXPECT_EQ(rig.strip_at(0, gap), 0) << "after glyph " << j;
    ++gaps_seen;
  }
  EXPECT_GE(gaps_seen, 3u);

  // Once the text has left through column 0, the upper row's gaps fill with what left the
  // row below: glyph pixels.
  for (int f = 0; f < 60; ++f) rig.frame();
  const std::vector<u8> last_row = rig.visible_row(1);
  const auto start = std::find(last_row.begin(), last_row.end(), glyph_pixel(11, 0)) - last_row.begin();
  ASSERT_LT(static_cast<unsigned>(start) + 17, g.path);
  const u8 carried = rig.strip_at(0, static_cast<unsigned>(start) + 17);
  EXPECT_NE(carried, 0);
  EXPECT_LE((carried - 1) % 20, 16) << "not a glyph pixel: " << int{carried};
}

TEST(Strip, SpeedZeroHoldsTheStripStillAndUsesOneGlyphBytePerFrame) {
  Geometry g;
  g.speed = 0;
  g.script = {glyph(0), glyph(1), glyph(2), intro::kCommandFaster, glyph(3), glyph(4), intro::kCommandRestart};
  Scroller rig(g);
  for (u16 f = 0; f < 3; ++f) {
    rig.frame();
    EXPECT_EQ(rig.image.script_pos.get(), f);
    const std::vector<u8> row = rig.visible_row(0);
    EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](u8 p) { return p == 0; })) << "frame " << f;
  }
  // The fourth frame lifts the speed to 1 and its glyph scrolls in at once.
  rig.frame();
  EXPECT_EQ(rig.image.scroll_speed.get(), 1);
  EXPECT_EQ(rig.strip_at(0, g.path - 1), glyph_pixel(3, 0));
  // The glyphs placed at speed 0 never reach the visible columns (glyph 0 comes back only
  // after the restart, 32 frames on).
  for (int f = 0; f < 28; ++f) {
    rig.frame();
    for (unsigned row = 0; row < g.height; ++row) {
      for (const u8 p : rig.visible_row(row)) ASSERT_TRUE(p == 0 || p > glyph_pixel(2, 16)) << "frame " << f;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The script reader.

TEST(Script, SpeedCommandsBeforeAGlyphApplyToThatFramesShift) {
  Geometry g;
  g.speed = 1;
  g.script = {intro::kCommandFaster, intro::kCommandFaster, glyph(0), intro::kCommandRestart};
  Scroller rig(g);
  rig.frame();
  EXPECT_EQ(rig.image.scroll_speed.get(), 3);
  EXPECT_EQ(rig.image.scroll_phase, 3);
  EXPECT_EQ(rig.strip_at(0, g.path - 4), 0);
  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(rig.strip_at(0, g.path - 3 + i), glyph_pixel(0, i));
}

TEST(Script, OperandBytesAreNeverCarriedOut) {
  Geometry g;
  g.script = {intro::kCommandCyclePush, intro::kCommandRestart, 0xF0, 1,
              intro::kCommandPaletteCopy, intro::kCommandFaster, intro::kCommandSlower, intro::kCommandRestart,
              glyph(0), glyph(1), intro::kCommandRestart};
  Scroller rig(g);
  rig.frame();
  EXPECT_EQ(rig.image.script_pos.get(), 8);  // no restart, no speed change
  EXPECT_EQ(rig.image.scroll_speed.get(), 1);
  EXPECT_EQ(rig.image.last_slot.get(), 0);
  EXPECT_EQ(rig.image.slot_first[0].get(), 0xE7);
  EXPECT_EQ(rig.image.slot_end[0].get(), 0xF0 * 3);
  EXPECT_EQ(rig.image.slot_delay[0].get(), 1);
  EXPECT_EQ(rig.image.copy_src_start.get(), 0xF2 * 3);
  EXPECT_EQ(rig.image.copy_dst_index.get(), 0xE7);
  EXPECT_EQ(rig.strip_at(0, g.path), glyph_pixel(0, 1));  // placed, then shifted by one
}

TEST(Script, RestartPlacesTheFirstGlyphInTheSameFrame) {
  // Speed 4 with 4-pixel glyphs fetches every frame; the faster command at the script's start
  // runs again on each pass.
  Geometry g;
  g.width = 4;
  g.speed = 4;
  g.script = {intro::kCommandFaster, glyph(0), glyph(1), intro::kCommandRestart};
  Scroller rig(g);
  rig.frame();
  rig.frame();
  EXPECT_EQ(rig.image.scroll_speed.get(), 5);
  rig.frame();
  EXPECT_EQ(rig.image.script_pos.get(), 1);
  EXPECT_EQ(rig.image.scroll_speed.get(), 6);
  // Glyph 0 went into the margin and moved six columns: its four columns stand at P - 6.
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(rig.strip_at(0, g.path - 6 + i), glyph_pixel(0, i));
}

// ---------------------------------------------------------------------------------------------
// The blit.

TEST(Blit, StripIsOpaqueAlongThePathAndLaterPixelsWin) {
  Geometry g;
  g.path = 3;
  g.width = 4;
  g.speed = 0;  // the strip stands still; each frame only refills the margin
  g.script = {glyph(0), intro::kCommandRestart};
  Scroller rig(g);
  intro::show_picture(rig.show);

  // Columns 0 and 1 share a screen pixel X; row 1 of column 2 lands on X as well.
  const u16 x = 100 * 320 + 50;
  rig.image.path[0].set(x);
  rig.image.path[1].set(x);
  rig.image.path[2].set(x - 320);
  const u8 strip[2][3] = {{11, 22, 33}, {44, 55, 66}};
  for (unsigned r = 0; r < 2; ++r) {
    for (unsigned c = 0; c < 3; ++c) rig.image.scroll_buffer[r * rig.stride() + c] = strip[r][c];
  }
  rig.frame();
  const auto& screen = rig.display_memory();
  EXPECT_EQ(screen[x], 66);        // row 1, column 2: the last write
  EXPECT_EQ(screen[x + 320], 55);  // row 1 of columns 0 and 1: column 1 is later
  EXPECT_EQ(screen[x - 320], 33);
  EXPECT_EQ(screen[x + 1], rig.picture_pixels()[x + 1]);  // nothing else is touched
  EXPECT_EQ(screen[x + 640], rig.picture_pixels()[x + 640]);
}

TEST(Blit, RowOffsetsWrapAtSixteenBitsSoARowDeltaOfMinus320DrawsUpwards) {
  // row_delta FEC0h is -320 modulo 65536: each strip row lands one screen row higher.
  Geometry g;
  g.path = 3;
  g.width = 4;
  g.height = 3;
  g.speed = 0;
  g.script = {glyph(0), intro::kCommandRestart};
  Scroller rig(g);
  for (unsigned r = 1; r < intro::kMaxGlyphHeight; ++r) rig.image.row_delta[r].set(0xFEC0);
  intro::IntroBlocks image = *rig.blocks;  // as the check sees it, before the strip is painted
  EXPECT_TRUE(intro::check_image(image).empty());
  for (unsigned r = 0; r < 3; ++r) {
    for (unsigned c = 0; c < 3; ++c) rig.image.scroll_buffer[r * rig.stride() + c] = static_cast<u8>(10 * r + c + 1);
  }
  rig.frame();
  for (unsigned r = 0; r < 3; ++r) {
    for (unsigned c = 0; c < 3; ++c) {
      EXPECT_EQ(rig.display_memory()[(100 - r) * 320 + 10 + c], 10 * r + c + 1) << "row " << r << " column " << c;
    }
  }

  // From the top rows of the screen the same strip would rise past row 0: still refused, with
  // the wrapped offset.
  struct Case {
    u16 first_row;
    bool valid;
  };
  for (const Case c : {Case{2, true}, Case{1, false}, Case{0, false}}) {
    for (unsigned col = 0; col < 3; ++col) image.fields().path[col].set(static_cast<u16>(c.first_row * 320 + 10 + col));
    const auto problems = intro::check_image(image);
    EXPECT_EQ(problems.empty(), c.valid) << "path on row " << c.first_row;
  }
}

TEST(Blit, FirstFramePaintsAColourZeroBandOverThePicture) {
  Geometry g;
  g.script = twelve_glyphs_then_restart();
  Scroller rig(g);
  intro::show_picture(rig.show);
  rig.frame();
  const auto& screen = rig.display_memory();
  for (unsigned y = 99; y <= 102; ++y) {
    for (unsigned x = 0; x < 320; ++x) {
      // Colour 0 everywhere along the path, but for the first glyph's first column, which
      // already shows at the last path position.
      const bool on_path = y >= 100 && y < 100 + g.height && x >= 10 && x < 10 + g.path;
      const u8 expected = !on_path ? rig.picture_pixels()[y * 320 + x] : x == 9 + g.path ? glyph_pixel(0, 0) : u8{0};
      ASSERT_EQ(screen[y * 320 + x], expected) << x << "," << y;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Images beyond the data's limits: the scroller must end every frame and write nothing but
// its own state, the strip and the screen.

struct Written {
  std::size_t offset, size;
};

std::vector<Written> scroller_state() {
  using intro::IntroImage;
  return {
      {offsetof(IntroImage, script_pos), 2},
      {offsetof(IntroImage, scroll_phase), 1},
      {offsetof(IntroImage, live_palette), 768},
      {offsetof(IntroImage, scroll_buffer), intro::kScrollBufferBytes - 2},  // not its end marker
      {offsetof(IntroImage, slot_countdown), 40 + 10},                       // and the copy fields
      {offsetof(IntroImage, last_slot), 2 + 5 * 40},                         // and the slot tables
      {offsetof(IntroImage, scroll_speed), 2},
  };
}

struct BrokenCase {
  const char* name;
  void (*spoil)(intro::IntroImage&);
};

class BeyondLimits : public testing::TestWithParam<BrokenCase> {};

std::string broken_name(const testing::TestParamInfo<BrokenCase>& info) { return info.param.name; }

TEST_P(BeyondLimits, RunsBoundedAndTouchesOnlyItsOwnState) {
  Geometry g;
  g.script = twelve_glyphs_then_restart();
  intro::IntroBlocks image = scroller_image(g);
  GetParam().spoil(image.fields());
  ShowRig rig(image);
  rig.start_scroller();
  const hw::Segment before = rig.blocks->image;

  for (int f = 0; f < 40; ++f) rig.frame();

  std::vector<bool> may_change(sizeof(intro::IntroImage), false);
  for (const Written& w : scroller_state()) std::fill_n(may_change.begin() + static_cast<std::ptrdiff_t>(w.offset), w.size, true);
  for (std::size_t i = 0; i < hw::kSegmentSize; ++i) {
    if (i < may_change.size() && may_change[i]) continue;
    ASSERT_EQ(rig.blocks->image.byte(static_cast<u16>(i)), before.byte(static_cast<u16>(i))) << "image byte " << i;
  }
  const u16 position = rig.image.script_pos.get();
  EXPECT_TRUE(position < intro::kScriptBytes || position == 0xFFFF) << position;
  const auto& memory = rig.display_memory();
  EXPECT_TRUE(std::all_of(memory.begin() + 0x10000, memory.end(), [](u8 p) { return p == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Images, BeyondLimits,
    testing::Values(
        BrokenCase{"only_restarts", [](intro::IntroImage& im) { std::fill_n(im.script, 4000, intro::kCommandRestart); }},
        BrokenCase{"commands_but_no_glyph",
                   [](intro::IntroImage& im) {
                     for (unsigned i = 0; i < 4000; ++i) {
                       const u8 pattern[] = {intro::kCommandFaster, intro::kCommandCyclePush, 1, 9, 0,
                                             intro::kCommandCyclePop, intro::kCommandRestart};
                       im.script[i] = pattern[i % 7];
                     }
                   }},
        BrokenCase{"no_restart_reads_wrap_at_the_field_end",
                   [](intro::IntroImage& im) {
                     std::fill_n(im.script, 4000, glyph(0));
                     im.script[3998] = intro::kCommandPaletteCopy;  // operands at 3999, 0 and 1
                     im.script_pos.set(3990);
                     im.glyph_width.set(1);  // a fetch every frame
                   }},
        BrokenCase{"slower_at_speed_zero", [](intro::IntroImage& im) {
                     im.scroll_speed.set(0);
                     im.script[0] = intro::kCommandSlower;
                   }},
        BrokenCase{"faster_past_255", [](intro::IntroImage& im) {
                     im.scroll_speed.set(255);
                     im.script[0] = intro::kCommandFaster;
                   }},
        BrokenCase{"speed_larger_than_the_strip", [](intro::IntroImage& im) { im.scroll_speed.set(40000); }},
        BrokenCase{"strip_larger_than_its_buffer",
                   [](intro::IntroImage& im) {
                     im.path_length.set(8001);
                     im.glyph_width.set(255);
                     im.glyph_height.set(50);
                     for (unsigned c = 0; c < 8001; ++c) im.path[c].set(static_cast<u16>(c * 7));
                   }},
        BrokenCase{"more_rows_than_row_deltas", [](intro::IntroImage& im) { im.glyph_height.set(0xFFFF); }},
        BrokenCase{"path_longer_than_its_table",
                   [](intro::IntroImage& im) {
                     im.path_length.set(20000);
                     im.glyph_height.set(1);
                   }},
        BrokenCase{"glyph_outside_the_sheet", [](intro::IntroImage& im) { im.glyph_offset[glyph(3)].set(0xFFF0); }},
        BrokenCase{"path_outside_the_frame",
                   [](intro::IntroImage& im) {
                     for (unsigned c = 0; c < 120; ++c) im.path[c].set(static_cast<u16>(63990 + c * 300));
                   }},
        BrokenCase{"zero_sizes", [](intro::IntroImage& im) {
                     im.glyph_width.set(0);
                     im.glyph_height.set(0);
                     im.path_length.set(0);
                   }}),
    broken_name);

TEST(ScriptLimits, ReaderWrapsAtTheScriptsEndAndGivesUpAfterAFullPass) {
  Geometry g;
  g.width = 1;  // a fetch every frame
  g.script = twelve_glyphs_then_restart();
  {
    intro::IntroBlocks image = scroller_image(g);
    std::fill_n(image.fields().script, 4000, glyph(0));
    image.fields().script[1] = glyph(1);
    image.fields().script_pos.set(3998);
    ShowRig rig(image);
    rig.start_scroller();
    rig.frame();
    EXPECT_EQ(rig.image.script_pos.get(), 3999);
    rig.frame();
    EXPECT_EQ(rig.image.script_pos.get(), 0);  // as if a restart stood behind the field
    rig.frame();
    EXPECT_EQ(rig.image.script_pos.get(), 1);
  }
  // No glyph anywhere: each fetch reads one pass of 4000 bytes, places nothing, and the
  // frame goes on.
  intro::IntroBlocks image = scroller_image(g);
  std::fill_n(image.fields().script, 4000, intro::kCommandFaster);
  ShowRig rig(image);
  rig.start_scroller();
  const hw::u64 frames_before = rig.machine.frames_taken();
  rig.frame();
  EXPECT_EQ(rig.machine.frames_taken() - frames_before, 1u);
  EXPECT_EQ(rig.image.scroll_speed.get(), 1 + 4000);
  EXPECT_EQ(rig.image.script_pos.get(), 3999);
}

}  // namespace
