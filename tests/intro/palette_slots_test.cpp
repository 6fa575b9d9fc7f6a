// SPDX-License-Identifier: GPL-3.0-or-later
// Palette slots and palette commands: rotation rhythm, what reaches the DAC in which frame,
// the stack of 20 slots and the copies from the picture's palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/fixture_image.h"
#include "tests/support/show_rig.h"

namespace {

using fixtures::ShowRig;
using hw::u16;
using hw::u8;

constexpr u8 kGlyph = 'a';

// At speed 0 every frame reads the script up to one glyph byte, so the commands in front of
// the n-th glyph byte run in frame n.
struct SlotRig : ShowRig {
  explicit SlotRig(std::vector<u8> script)
      : ShowRig(fixtures::make_image({.path_columns = 8,
                                      .glyph_width = 4,
                                      .glyph_height = 3,
                                      .scroll_speed = 0,
                                      .script = std::move(script)})) {
    start_scroller();
  }
  std::vector<u8> dac_entries(unsigned first, unsigned end) const {
    return {dac().begin() + first * 3, dac().begin() + end * 3};
  }
  std::vector<u8> live_entries(unsigned first, unsigned end) const {
    return {image.live_palette + first * 3, image.live_palette + end * 3};
  }
  // Picture entries first..end-1 after `steps` rotation steps: each step moves every colour one
  // entry towards the start, the first wrapping to the end.
  std::vector<u8> rotated(unsigned first, unsigned end, unsigned steps) const {
    std::vector<u8> out;
    const unsigned n = end - first;
    for (unsigned e = 0; e < n; ++e) {
      const u8* colour = picture_palette() + (first + (e + steps) % n) * 3;
      out.insert(out.end(), colour, colour + 3);
    }
    return out;
  }
  std::vector<u8> picture_entries(unsigned first, unsigned end) const { return rotated(first, end, 0); }
};

std::vector<u8> repeat_glyph(std::vector<u8> script, std::size_t glyphs) {
  script.insert(script.end(), glyphs, kGlyph);
  script.push_back(intro::kCommandRestart);
  return script;
}

// ---------------------------------------------------------------------------------------------
// Rhythm: a slot pushed in frame f steps at the ends of frames f, f + d + 1, ... and each step
// reaches the DAC with the next frame's upload.

class SlotRhythm : public testing::TestWithParam<u8> {};

TEST_P(SlotRhythm, StepsAfterEveryDelayPlusOneFramesAndShowsOneFrameLater) {
  const u8 delay = GetParam();
  SlotRig rig(repeat_glyph({kGlyph, intro::kCommandCyclePush, 10, 20, delay}, 40));
  rig.frame();  // frame 0: nothing active yet
  const unsigned pushed = 1;
  for (unsigned f = pushed; f < pushed + 30; ++f) {
    rig.frame();
    const unsigned since = f - pushed;
    const unsigned steps_shown = since == 0 ? 0 : (since - 1) / (delay + 1u) + 1;
    ASSERT_EQ(rig.dac_entries(10, 20), rig.rotated(10, 20, steps_shown)) << "frame " << f;
    // Outside the range the DAC keeps the mode's colours: nothing else is sent.
    ASSERT_EQ(rig.dac_entries(20, 21), std::vector<u8>(hw::default_dac_mode13().begin() + 60,
                                                       hw::default_dac_mode13().begin() + 63));
  }
}

INSTANTIATE_TEST_SUITE_P(Delays, SlotRhythm, testing::Values(u8{0}, u8{1}, u8{3}),
                         [](const testing::TestParamInfo<u8>& delay) { return "delay_" + std::to_string(delay.param); });

TEST(Slots, OneEntryRangeStandsStillButIsSentEveryFrame) {
  SlotRig rig(repeat_glyph({intro::kCommandCyclePush, 7, 8, 0}, 10));
  for (int f = 0; f < 4; ++f) {
    rig.machine.vga().dac().state().colours[21] = 0x3F;  // disturb entry 7 behind the program's back
    rig.frame();
    EXPECT_EQ(rig.dac_entries(7, 8), rig.picture_entries(7, 8)) << "frame " << f;
  }
}

// ---------------------------------------------------------------------------------------------
// Pops.

TEST(Slots, PopRestoreGivesTheTopRangeThePicturesColoursAtOnce) {
  // Frame 0 pushes 10..19, frame 1 pushes 30..39, frame 4 pops with restore.
  SlotRig rig(repeat_glyph({intro::kCommandCyclePush, 10, 20, 0, kGlyph, intro::kCommandCyclePush, 30, 40, 0, kGlyph,
                            kGlyph, kGlyph, intro::kCommandCyclePopRestore},
                           10));
  for (int f = 0; f < 4; ++f) rig.frame();
  ASSERT_NE(rig.dac_entries(30, 40), rig.picture_entries(30, 40));

  const std::size_t shot = rig.host.shots.size();
  rig.frame();  // frame 4
  // Already in the DAC at this frame's retrace, before the blit and the upload.
  const auto& at_retrace = rig.host.shots.at(shot).dac;
  EXPECT_TRUE(std::equal(at_retrace.begin() + 90, at_retrace.begin() + 120, rig.picture_entries(30, 40).begin()));
  EXPECT_EQ(rig.live_entries(30, 40), rig.picture_entries(30, 40));
  EXPECT_EQ(rig.image.last_slot.get(), 0);
  EXPECT_EQ(rig.dac_entries(10, 20), rig.rotated(10, 20, 4));  // the first slot goes on

  // The popped range is no longer sent.
  rig.machine.vga().dac().state().colours[90] = 0x3F;
  rig.frame();
  EXPECT_EQ(rig.dac().at(90), 0x3F);
  EXPECT_EQ(rig.dac_entries(10, 20), rig.rotated(10, 20, 5));
}

TEST(Slots, PopLeavesTheLastUploadInTheDacAndOneMoreStepInTheLivePalette) {
  // Frame 0 pushes, frame 3 pops, frame 5 pushes the same range again.
  SlotRig rig(repeat_glyph({intro::kCommandCyclePush, 10, 20, 0, kGlyph, kGlyph, kGlyph, intro::kCommandCyclePop,
                            kGlyph, kGlyph, intro::kCommandCyclePush, 10, 20, 0},
                           10));
  for (int f = 0; f < 5; ++f) rig.frame();
  EXPECT_EQ(rig.image.last_slot.get(), 0xFFFF);
  EXPECT_EQ(rig.dac_entries(10, 20), rig.rotated(10, 20, 2));  // the upload of frame 2
  EXPECT_EQ(rig.live_entries(10, 20), rig.rotated(10, 20, 3));  // the step made after it
  rig.frame();  // frame 5: the new push sends the live state in its first frame
  EXPECT_EQ(rig.dac_entries(10, 20), rig.rotated(10, 20, 3));
}

TEST(Slots, PopRestoreTakesThePicturesOwnColoursOverCopiedOnes) {
  SlotRig rig(repeat_glyph({intro::kCommandCyclePush, 0, 16, 0, intro::kCommandPaletteCopy, 100, 116, 0, kGlyph,
                            kGlyph, intro::kCommandCyclePopRestore},
                           10));
  rig.frame();
  EXPECT_EQ(rig.dac_entries(0, 16), rig.picture_entries(100, 116));
  rig.frame();
  rig.frame();
  EXPECT_EQ(rig.dac_entries(0, 16), rig.picture_entries(0, 16));
  EXPECT_EQ(rig.live_entries(0, 16), rig.picture_entries(0, 16));
}

// ---------------------------------------------------------------------------------------------
// Palette copies.

struct CopyCase {
  const char* name;
  u8 a, b, c;
  unsigned first_changed, end_changed;  // destination entries that take picture entries from a on
};

class PaletteCopy : public testing::TestWithParam<CopyCase> {};

TEST_P(PaletteCopy, CopiesThePicturesEntriesAtOnce) {
  const CopyCase& c = GetParam();
  SlotRig rig(repeat_glyph({kGlyph, intro::kCommandPaletteCopy, c.a, c.b, c.c}, 4));
  rig.frame();
  // Make the live palette and the DAC differ from the picture, so every copied entry shows.
  std::fill_n(rig.image.live_palette, 768, u8{0x2A});
  std::fill_n(rig.machine.vga().dac().state().colours.begin(), 768, u8{0x2A});
  const intro::IntroImage image_before = rig.image;

  const std::size_t shot = rig.host.shots.size();
  rig.frame();
  const auto& at_retrace = rig.host.shots.at(shot).dac;
  const std::size_t copied = c.end_changed - c.first_changed;
  for (unsigned e = 0; e < 256; ++e) {
    const bool inside = e >= c.first_changed && e < c.end_changed;
    const u8* expected = inside ? rig.picture_palette() + (c.a + e - c.first_changed) * 3 : nullptr;
    for (unsigned k = 0; k < 3; ++k) {
      const u8 want = inside ? expected[k] : u8{0x2A};
      ASSERT_EQ(rig.image.live_palette[e * 3 + k], want) << "live entry " << e;
      ASSERT_EQ(at_retrace[e * 3 + k], want) << "DAC entry " << e;
    }
  }
  EXPECT_EQ(rig.image.copy_length.get(), copied * 3);
  // Nothing behind the live palette is touched.
  EXPECT_EQ(rig.image.tile_step.get(), image_before.tile_step.get());
  EXPECT_EQ(rig.image.tile_mode, image_before.tile_mode);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, PaletteCopy,
    testing::Values(CopyCase{"first_16_to_the_top", 0, 16, 240, 240, 256}, CopyCase{"onto_itself", 5, 9, 5, 5, 9},
                    CopyCase{"one_entry", 200, 201, 3, 3, 4},
                    // Beyond the limits: past entry 255 only the entries up to 255 are copied;
                    // b <= a copies nothing.
                    CopyCase{"past_entry_255", 0, 20, 250, 250, 256}, CopyCase{"end_before_start", 20, 10, 0, 0, 0},
                    CopyCase{"empty", 7, 7, 0, 0, 0}),
    [](const testing::TestParamInfo<CopyCase>& copy) { return std::string(copy.param.name); });

TEST(Slots, RotationGoesOnFromCopiedColours) {
  SlotRig rig(repeat_glyph({intro::kCommandCyclePush, 10, 14, 0, kGlyph, intro::kCommandPaletteCopy, 50, 54, 10}, 4));
  rig.frame();  // pushed, then one step at the frame's end
  rig.frame();  // copy 50..53 over the range, upload, step
  EXPECT_EQ(rig.dac_entries(10, 14), rig.picture_entries(50, 54));
  rig.frame();
  EXPECT_EQ(rig.dac_entries(10, 14), rig.rotated(50, 54, 1));
}

// ---------------------------------------------------------------------------------------------
// The stack of 20.

TEST(Slots, TwentySlotsRotateTogetherAndATwentyFirstPushIsDropped) {
  SlotRig rig(repeat_glyph({}, 4));
  const intro::IntroImage before = rig.image;
  for (u8 i = 0; i < 21; ++i) intro::cycle_push(rig.show, static_cast<u8>(1 + i * 12), static_cast<u8>(6 + i * 12), 0);
  EXPECT_EQ(rig.image.last_slot.get(), 19);
  // The 21st would have gone behind the tables: the field there is untouched.
  EXPECT_EQ(rig.image.glyph_height.get(), before.glyph_height.get());
  EXPECT_EQ(rig.image.slot_first[19].get(), 1 + 19 * 12);

  for (unsigned f = 0; f < 7; ++f) {
    rig.frame();
    for (unsigned i = 0; i < 20; ++i) {
      ASSERT_EQ(rig.dac_entries(1 + i * 12, 6 + i * 12), rig.rotated(1 + i * 12, 6 + i * 12, f))
          << "slot " << i << ", frame " << f;
    }
  }
  // The 21st range (241..245) was never sent.
  EXPECT_EQ(rig.dac_entries(241, 246), std::vector<u8>(hw::default_dac_mode13().begin() + 241 * 3,
                                                        hw::default_dac_mode13().begin() + 246 * 3));
}

TEST(Slots, PopsWithoutASlotAndEmptyRangesChangeNothing) {
  SlotRig rig(repeat_glyph({}, 4));
  intro::cycle_pop(rig.show);
  intro::cycle_pop_restore(rig.show);
  EXPECT_EQ(rig.image.last_slot.get(), 0xFFFF);

  // A range with b <= a is pushed, so pops still pair with pushes, but sends nothing.
  intro::cycle_push(rig.show, 10, 20, 0);
  intro::cycle_push(rig.show, 40, 30, 0);
  EXPECT_EQ(rig.image.slot_length[1].get(), 0);
  rig.frame();
  rig.frame();
  EXPECT_EQ(rig.dac_entries(30, 40), std::vector<u8>(hw::default_dac_mode13().begin() + 90,
                                                      hw::default_dac_mode13().begin() + 120));
  intro::cycle_pop_restore(rig.show);  // removes the empty slot, restores nothing
  EXPECT_EQ(rig.image.last_slot.get(), 0);
  EXPECT_EQ(rig.dac_entries(10, 20), rig.rotated(10, 20, 1));
  rig.frame();
  EXPECT_EQ(rig.dac_entries(10, 20), rig.rotated(10, 20, 2));
}

}  // namespace
