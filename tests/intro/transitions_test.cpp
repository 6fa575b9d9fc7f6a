// SPDX-License-Identifier: GPL-3.0-or-later
// The intro's transitions: the effect selectors, the fades, the tile sequences and the
// split-screen slides, run on a small crafted image.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

#include "host/capture.h"
#include "host/key_names.h"
#include "intro/image_file.h"
#include "tests/support/fixture_image.h"
#include "tests/support/show_rig.h"
#include "tests/support/showcase_image.h"

namespace {

using fixtures::ShowRig;
using hw::u16;
using hw::u64;
using hw::u8;

constexpr u16 kBlankStart = 0x7FFF;

bool frame_equals_picture(const ShowRig& rig) {
  return std::equal(rig.picture_pixels(), rig.picture_pixels() + 64000, rig.display_memory().begin());
}
bool frame_is_zero(const ShowRig& rig) {
  return std::all_of(rig.display_memory().begin(), rig.display_memory().begin() + 64000, [](u8 p) { return p == 0; });
}
bool dac_equals_picture(const ShowRig& rig) {
  return std::equal(rig.picture_palette(), rig.picture_palette() + 768, rig.dac().begin());
}
bool dac_is_black(const ShowRig& rig) {
  return std::all_of(rig.dac().begin(), rig.dac().end(), [](u8 c) { return c == 0; });
}

// Every tile code 0..159 once, in a scrambled order.
void fill_permutation(u8* order) {
  for (unsigned i = 0; i < 160; ++i) order[i] = static_cast<u8>((i * 37) % 160);
}

// ---------------------------------------------------------------------------------------------
// The selector tables: every value of each of the three transition points.

enum class Point { pre, intro, exit };
enum class FrameState { picture, zero };
enum class DacState { picture, black, mode_default };

struct SelectorCase {
  Point point;
  u8 selector;
  std::size_t dac_loads;  // INT 10h 1012h calls
  FrameState frame;
  DacState dac;
  u16 start_address;
  u16 line_compare;
};

std::string selector_name(const testing::TestParamInfo<SelectorCase>& info) {
  const char* point = info.param.point == Point::pre ? "pre" : info.param.point == Point::intro ? "intro" : "exit";
  return std::string(point) + "_" + std::to_string(info.param.selector);
}

class EffectSelector : public testing::TestWithParam<SelectorCase> {};

TEST_P(EffectSelector, RunsItsEffectOrNothing) {
  const SelectorCase& c = GetParam();
  auto image = fixtures::make_image();
  fill_permutation(image.fields().tile_order_in);
  fill_permutation(image.fields().tile_order_out);
  image.fields().slide_in_step.set(400);
  image.fields().slide_out_step.set(4);
  ShowRig rig(image);

  if (c.point == Point::pre) {
    rig.image.pre_effect = c.selector;
    fixtures::DacLoadTap tap(rig.machine);
    intro::run_pre_effect(rig.show);
    EXPECT_EQ(tap.loads.size(), c.dac_loads);
    EXPECT_EQ(rig.machine.vga().mode(), hw::kModeText80x25);
    if (c.dac == DacState::black) {
      EXPECT_TRUE(dac_is_black(rig));
    } else {
      EXPECT_EQ(rig.dac(), hw::default_dac_mode3());
    }
    return;
  }

  rig.machine.set_video_mode(hw::kModeGraphics320x200);
  if (c.point == Point::exit) intro::show_picture(rig.show);
  rig.image.intro_effect = c.selector;
  rig.image.exit_effect = c.selector;
  fixtures::DacLoadTap tap(rig.machine);
  if (c.point == Point::intro) {
    intro::run_intro_effect(rig.show);
  } else {
    intro::run_exit_effect(rig.show);
  }
  EXPECT_EQ(tap.loads.size(), c.dac_loads);
  EXPECT_EQ(c.frame == FrameState::picture ? frame_equals_picture(rig) : frame_is_zero(rig), true);
  switch (c.dac) {
    case DacState::picture:
      EXPECT_TRUE(dac_equals_picture(rig));
      break;
    case DacState::black:
      EXPECT_TRUE(dac_is_black(rig));
      break;
    case DacState::mode_default:
      EXPECT_EQ(rig.dac(), hw::default_dac_mode13());
      break;
  }
  EXPECT_EQ(rig.machine.vga().crtc().start_address(), c.start_address);
  EXPECT_EQ(rig.machine.vga().crtc().line_compare(), c.line_compare);
}

INSTANTIATE_TEST_SUITE_P(
    AllValues, EffectSelector,
    testing::Values(
        SelectorCase{Point::pre, 0, 0, FrameState::zero, DacState::mode_default, 0, 0x3FF},
        SelectorCase{Point::pre, 1, 0, FrameState::zero, DacState::mode_default, 0, 0x3FF},
        SelectorCase{Point::pre, 2, 64, FrameState::zero, DacState::black, 0, 0x3FF},
        SelectorCase{Point::pre, 3, 0, FrameState::zero, DacState::mode_default, 0, 0x3FF},
        SelectorCase{Point::pre, 4, 0, FrameState::zero, DacState::mode_default, 0, 0x3FF},
        SelectorCase{Point::pre, 5, 0, FrameState::zero, DacState::mode_default, 0, 0x3FF},
        SelectorCase{Point::intro, 0, 0, FrameState::zero, DacState::mode_default, 0, 0x3FF},
        SelectorCase{Point::intro, 1, 1, FrameState::picture, DacState::picture, 0, 0x3FF},
        SelectorCase{Point::intro, 2, 65, FrameState::picture, DacState::picture, 0, 0x3FF},
        SelectorCase{Point::intro, 3, 1, FrameState::picture, DacState::picture, 0, 0x3FF},
        SelectorCase{Point::intro, 4, 1, FrameState::picture, DacState::picture, kBlankStart, 0},
        SelectorCase{Point::intro, 5, 0, FrameState::zero, DacState::mode_default, 0, 0x3FF},
        SelectorCase{Point::intro, 255, 0, FrameState::zero, DacState::mode_default, 0, 0x3FF},
        SelectorCase{Point::exit, 0, 0, FrameState::picture, DacState::picture, 0, 0x3FF},
        SelectorCase{Point::exit, 1, 0, FrameState::picture, DacState::picture, 0, 0x3FF},
        SelectorCase{Point::exit, 2, 64, FrameState::picture, DacState::black, 0, 0x3FF},
        SelectorCase{Point::exit, 3, 0, FrameState::zero, DacState::picture, 0, 0x3FF},
        SelectorCase{Point::exit, 4, 0, FrameState::picture, DacState::picture, kBlankStart, 404},
        SelectorCase{Point::exit, 5, 0, FrameState::picture, DacState::picture, 0, 0x3FF}),
    selector_name);

// ---------------------------------------------------------------------------------------------
// Fades.

TEST(Fade, FadeInClimbsOneUnitPerUploadToThePicturePalette) {
  ShowRig rig(fixtures::make_image());
  rig.machine.set_video_mode(hw::kModeGraphics320x200);
  fixtures::DacLoadTap tap(rig.machine);
  intro::fade_in(rig.show);

  ASSERT_EQ(tap.loads.size(), 65u);  // all black, then 64 steps
  const u8* target = rig.picture_palette();
  for (std::size_t k = 0; k < tap.loads.size(); ++k) {
    for (std::size_t i = 0; i < 768; ++i) {
      ASSERT_EQ(tap.loads[k][i], std::min<std::size_t>(k, target[i])) << "upload " << k << ", byte " << i;
    }
  }
  // Entry 255 is white: full at step 63, not before.
  EXPECT_EQ(tap.loads[62][765], 62);
  EXPECT_EQ(tap.loads[63][765], 63);
  EXPECT_TRUE(dac_equals_picture(rig));
  EXPECT_TRUE(frame_equals_picture(rig));
  EXPECT_TRUE(std::equal(target, target + 768, rig.image.fade_palette));
  EXPECT_TRUE(std::equal(target, target + 768, rig.image.target_palette));
  EXPECT_EQ(rig.image.fade_in_steps, 0);
}

TEST(Fade, FadeToBlackStepsDownFromTheShownColoursAndAlwaysUploads64Times) {
  ShowRig rig(fixtures::make_image());
  rig.machine.set_video_mode(hw::kModeGraphics320x200);
  intro::show_picture(rig.show);
  {
    fixtures::DacLoadTap tap(rig.machine);
    intro::fade_to_black(rig.show, true);
    ASSERT_EQ(tap.loads.size(), 64u);
    for (std::size_t k = 0; k < 64; ++k) {
      for (std::size_t i = 0; i < 768; ++i) {
        const int expected = std::max(0, int{rig.picture_palette()[i]} - int(k + 1));
        ASSERT_EQ(tap.loads[k][i], expected) << "upload " << k << ", byte " << i;
      }
    }
  }
  EXPECT_TRUE(dac_is_black(rig));
  EXPECT_TRUE(frame_equals_picture(rig));  // the content does not move
  EXPECT_EQ(rig.image.fade_out_steps, 0);

  // Already black: still 64 uploads, since the exit effect sets its counters afresh.
  fixtures::DacLoadTap tap(rig.machine);
  intro::run_exit_effect(rig.show);  // fixture's exit_effect is 1: nothing
  EXPECT_TRUE(tap.loads.empty());
  rig.image.exit_effect = 2;
  intro::run_exit_effect(rig.show);
  EXPECT_EQ(tap.loads.size(), 64u);
  EXPECT_TRUE(dac_is_black(rig));
}

TEST(Fade, PreEffectFadesTheTextScreenWithTheStoredCounter) {
  auto image = fixtures::make_image();
  image.fields().pre_effect = 2;
  ShowRig rig(image);
  rig.machine.text_screen().copy_from(0, reinterpret_cast<const u8*>("C\x07:\x07\\\x07>\x07"), 8);
  const std::vector<u8> text_before = rig.machine.vga().text_memory();

  fixtures::DacLoadTap tap(rig.machine);
  intro::run_pre_effect(rig.show);
  EXPECT_EQ(tap.loads.size(), 64u);
  EXPECT_EQ(tap.loads.front()[7 * 3], hw::default_dac_mode3()[7 * 3] - 1);  // started from the text colours
  EXPECT_TRUE(dac_is_black(rig));
  EXPECT_EQ(rig.machine.vga().mode(), hw::kModeText80x25);
  EXPECT_EQ(rig.machine.vga().text_memory(), text_before);
  EXPECT_EQ(rig.image.fade_out_steps, 0);

  // The pre-effect takes the counter as it finds it.
  tap.loads.clear();
  rig.image.fade_out_steps = 5;
  intro::run_pre_effect(rig.show);
  EXPECT_EQ(tap.loads.size(), 5u);
  // A counter found at 0 wraps at its first step: 256 steps, and the fade still ends.
  tap.loads.clear();
  rig.image.fade_out_steps = 0;
  intro::run_pre_effect(rig.show);
  EXPECT_EQ(tap.loads.size(), 256u);
}

// ---------------------------------------------------------------------------------------------
// Tile sequences.

// Picture pixels are 1..200, so the tiles on screen are the non-zero pixels over 400.
std::size_t tiles_shown(const fixtures::Shot& shot) {
  std::size_t pixels = 0;
  for (std::size_t line = 0; line < 400; line += 2) {
    pixels += static_cast<std::size_t>(std::count_if(shot.scan_lines.begin() + static_cast<std::ptrdiff_t>(line * 320),
                                                     shot.scan_lines.begin() + static_cast<std::ptrdiff_t>(line * 320 + 320),
                                                     [](u8 p) { return p != 0; }));
  }
  return pixels / 400;
}

TEST(Tiles, RevealDrawsOneTilePerFrameAndEndsOnThePicture) {
  auto image = fixtures::make_image();
  fill_permutation(image.fields().tile_order_in);
  ShowRig rig(image);
  rig.machine.set_video_mode(hw::kModeGraphics320x200);
  rig.host.keep_screens = true;
  const std::size_t first = rig.host.shots.size();
  intro::tile_reveal(rig.show);

  ASSERT_EQ(rig.host.shots.size() - first, 160u);
  for (std::size_t k = 0; k < 160; ++k) EXPECT_EQ(tiles_shown(rig.host.shots[first + k]), k + 1) << "frame " << k;
  EXPECT_TRUE(frame_equals_picture(rig));
  EXPECT_TRUE(dac_equals_picture(rig));
  EXPECT_EQ(rig.image.tile_step.get(), 160);
  EXPECT_EQ(rig.image.tile_mode, 0);
}

TEST(Tiles, ClearTakesEveryTileToColourZero) {
  auto image = fixtures::make_image();
  fill_permutation(image.fields().tile_order_out);
  ShowRig rig(image);
  rig.machine.set_video_mode(hw::kModeGraphics320x200);
  intro::show_picture(rig.show);
  const u64 frames_before = rig.machine.frames_taken();
  intro::tile_clear(rig.show);
  EXPECT_EQ(rig.machine.frames_taken() - frames_before, 160u);
  EXPECT_TRUE(frame_is_zero(rig));
  EXPECT_EQ(rig.image.tile_mode, 1);
}

TEST(Tiles, OrderTablesDrawOnlyTheTilesTheyName) {
  struct Case {
    const char* name;
    u8 code;
    std::size_t tiles_on_screen;
  };
  for (const Case c : {Case{"tile 0, 160 times", 0, 1}, Case{"below the frame", 0xA0, 0}, Case{"last code", 0xFF, 0}}) {
    SCOPED_TRACE(c.name);
    auto image = fixtures::make_image();
    std::fill_n(image.fields().tile_order_in, 160, c.code);
    ShowRig rig(image);
    rig.machine.set_video_mode(hw::kModeGraphics320x200);
    const u64 frames_before = rig.machine.frames_taken();
    intro::tile_reveal(rig.show);
    EXPECT_EQ(rig.machine.frames_taken() - frames_before, 160u);
    const auto& memory = rig.display_memory();
    const auto drawn = static_cast<std::size_t>(std::count_if(memory.begin(), memory.end(), [](u8 p) { return p != 0; }));
    EXPECT_EQ(drawn, c.tiles_on_screen * 400);
    if (c.tiles_on_screen == 1) {
      for (unsigned y = 0; y < 20; ++y) {
        EXPECT_TRUE(std::equal(memory.begin() + y * 320, memory.begin() + y * 320 + 20, rig.picture_pixels() + y * 320));
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Slides: the line compare values the screen shows, one per frame, at the blank start address.

struct SlideCase {
  bool in;
  u16 step;
  std::size_t frames;  // distinct split values shown
  u16 last;
};

class Slide : public testing::TestWithParam<SlideCase> {};

std::string slide_name(const testing::TestParamInfo<SlideCase>& info) {
  return std::string(info.param.in ? "in_" : "out_") + std::to_string(info.param.step);
}

TEST_P(Slide, MovesTheSplitOncePerFrame) {
  const SlideCase& c = GetParam();
  auto image = fixtures::make_image();
  image.fields().slide_in_step.set(c.step);
  image.fields().slide_out_step.set(c.step);
  ShowRig rig(image);
  rig.host.keep_screens = true;
  rig.machine.set_video_mode(hw::kModeGraphics320x200);
  if (!c.in) intro::show_picture(rig.show);
  const std::size_t first = rig.host.shots.size();
  if (c.in) {
    intro::slide_in(rig.show);
  } else {
    intro::slide_out(rig.show);
  }
  rig.machine.wait_retrace();  // the frame that shows the last value

  std::vector<u16> values;
  std::vector<const fixtures::Shot*> shots;
  for (std::size_t i = first; i < rig.host.shots.size(); ++i) {
    const auto& latch = rig.host.shots[i].latch;
    if (latch.start_address != kBlankStart || latch.line_compare >= 0x3FF) continue;
    values.push_back(latch.line_compare);
    shots.push_back(&rig.host.shots[i]);
  }
  ASSERT_EQ(values.size(), c.frames);
  EXPECT_EQ(values.back(), c.last);
  EXPECT_EQ(rig.image.split_line.get(), c.last);
  const u16 step = c.step != 0 ? c.step : (c.in ? 400 : 402);  // 0: the whole way at once
  for (std::size_t i = 1; i < values.size(); ++i) {
    // Every value shows in exactly one frame, a whole step from the one before, but for a
    // last move cut short at the end of the range.
    const int move = c.in ? values[i - 1] - values[i] : values[i] - values[i - 1];
    if (i + 1 < values.size()) {
      EXPECT_EQ(move, step) << "frame " << i;
    } else {
      EXPECT_GT(move, 0);
      EXPECT_LE(move, step);
    }
  }

  const auto& last_screen = shots.back()->scan_lines;
  if (c.in) {
    EXPECT_EQ(values.front(), 400);
    const auto& blank = shots.front()->scan_lines;
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](u8 p) { return p == 0; }));
    // Split 0: scan line 0 shows the blank region, line l >= 1 picture row (l - 1) / 2.
    for (std::size_t line = 1; line < 400; ++line) {
      ASSERT_TRUE(std::equal(last_screen.begin() + static_cast<std::ptrdiff_t>(line * 320),
                             last_screen.begin() + static_cast<std::ptrdiff_t>(line * 320 + 320),
                             rig.picture_pixels() + (line - 1) / 2 * 320))
          << "scan line " << line;
    }
  } else {
    EXPECT_TRUE(std::all_of(last_screen.begin(), last_screen.end(), [](u8 p) { return p == 0; }));
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, Slide,
                         testing::Values(SlideCase{true, 1, 401, 0}, SlideCase{true, 4, 101, 0},
                                         SlideCase{true, 400, 2, 0},
                                         // Beyond the data's limits: a step of 0 slides at once, one
                                         // that does not divide 400 cuts its last move short.
                                         SlideCase{true, 0, 2, 0}, SlideCase{true, 3, 135, 0},
                                         SlideCase{true, 1000, 2, 0}, SlideCase{false, 1, 402, 402},
                                         SlideCase{false, 4, 101, 404}, SlideCase{false, 201, 2, 402}, SlideCase{false, 256, 2, 511},
                                         // Past 511 the register cannot follow: the last value is 511.
                                         SlideCase{false, 0, 1, 402}, SlideCase{false, 300, 2, 511},
                                         SlideCase{false, 0xFFFF, 1, 511}),
                         slide_name);

// ---------------------------------------------------------------------------------------------
// The crafted showcase: a valid image with every effect and command, run from start to exit.

TEST(Showcase, IsValidAndRunsEachEffectPairToTheEndScreen) {
  struct Pair {
    u8 intro_effect, exit_effect;
  };
  for (const Pair pair : {Pair{2, 3}, Pair{3, 4}, Pair{4, 2}}) {
    SCOPED_TRACE("intro effect " + std::to_string(pair.intro_effect) + ", exit effect " +
                 std::to_string(pair.exit_effect));
    const auto image = fixtures::make_showcase(fixtures::make_image(), {2, pair.intro_effect, pair.exit_effect});
    EXPECT_TRUE(intro::check_image(image).empty());

    // Escape after the whole script has run at least once.
    const auto escape = host::key_from_name("esc");
    ASSERT_TRUE(escape.has_value());
    host::CaptureHost capture(4000, {{1200, *escape, true}, {1201, *escape, false}});
    hw::Machine machine;
    machine.set_host(&capture);
    auto blocks = std::make_unique<intro::IntroBlocks>(image);
    intro::Intro show(machine, *blocks);
    EXPECT_EQ(machine.run([&](hw::Machine&) { intro::run_intro(show); }), std::optional<u8>{0});
    EXPECT_EQ(machine.vga().mode(), hw::kModeText80x25);
  }
}

}  // namespace
