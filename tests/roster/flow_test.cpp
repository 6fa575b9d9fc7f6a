// SPDX-License-Identifier: GPL-3.0-or-later
// The display loop: the merge behind the picture with its shading, the restore, the order of
// the texts, the path of one text, the fixed order of the random draws, and how the program
// ends (the key left waiting, text mode, exit codes).
#include <gtest/gtest.h>

#include <algorithm>

#include "roster_rig.h"

namespace {

using roster_tests::RosterRig;

class Flow : public ::testing::Test, protected RosterRig {
 protected:
  void SetUp() override { roster::start_roster(roster); }
  hw::u8 work(int offset) const { return roster.work_screen->byte(static_cast<hw::u16>(offset)); }
  const std::vector<hw::u8>& picture() const { return roster.assets.picture; }
};

TEST_F(Flow, MergeShiftsTheColourNearBothEndsOfThePath) {
  struct Case {
    hw::s16 y;
    int shift;  // -1: nothing merged
  };
  const Case cases[] = {{-5, -1}, {40, -1}, {48, -1}, {49, 7}, {50, 6}, {55, 1}, {56, 0},
                        {100, 0}, {142, 0}, {143, 0}, {144, 1}, {149, 6}, {150, 7}};
  for (const auto& c : cases) {
    roster.work_screen->clear();
    for (unsigned i = 0; i <= roster::kLineBytes; ++i) roster.line_buffer->set_byte(static_cast<hw::u16>(i), 200);
    roster::merge_line(roster, c.y);
    const int base = c.y * 320;
    if (c.shift < 0) {
      for (unsigned i = 0; i < 0x10000; ++i) ASSERT_EQ(roster.work_screen->byte(static_cast<hw::u16>(i)), 0) << c.y;
      continue;
    }
    for (int i = 0; i <= 6400; ++i) ASSERT_EQ(work(base + i), 200 + c.shift) << "y " << c.y << " byte " << i;
    EXPECT_EQ(work(base + 6401), 0) << "row 20 of the line reaches the screen only with its first pixel";
    EXPECT_EQ(work(base - 1), 0);
  }
}

TEST_F(Flow, TextShowsOnlyThroughColourZero) {
  roster.work_screen->clear();
  for (unsigned i = 0; i < roster::kLineBytes; ++i) roster.line_buffer->set_byte(static_cast<hw::u16>(i), 192);
  const int y = 100;
  roster.work_screen->set_byte(y * 320 + 5, 9);      // picture pixel in front of the text
  roster.line_buffer->set_byte(7, 0);                // a text pixel without ink
  roster::merge_line(roster, y);
  EXPECT_EQ(work(y * 320 + 5), 9);
  EXPECT_EQ(work(y * 320 + 7), 0);
  EXPECT_EQ(work(y * 320 + 6), 192);
}

TEST_F(Flow, RestoreCoversTheLinesRowsAndStopsAtTheEndOfTheScreen) {
  // Bytes past the 64,000 of the screens, which the restore must never reach.
  for (unsigned i = 64'000; i < 0x10000; ++i) {
    roster.clean_picture->set_byte(static_cast<hw::u16>(i), 0xAB);
    roster.work_screen->set_byte(static_cast<hw::u16>(i), 0xCD);
  }
  for (int frame = 0; frame < 8; ++frame) {  // text_row 150 down to 143: fewer than 58 rows
    roster::run_frame(roster);
    for (unsigned i = 64'000; i < 0x10000; ++i) ASSERT_EQ(roster.work_screen->byte(static_cast<hw::u16>(i)), 0xCD);
    ASSERT_TRUE(std::equal(picture().begin(), picture().end(), roster.work_screen->data())) << "frame " << frame;
  }
  // At row 100 the restore takes exactly rows 100..157.
  while (roster.text_row != 100) roster::run_frame(roster);
  for (int x = 0; x < 320; ++x) {
    roster.work_screen->set_byte(static_cast<hw::u16>(99 * 320 + x), 0x77);
    roster.work_screen->set_byte(static_cast<hw::u16>(158 * 320 + x), 0x77);
    roster.work_screen->set_byte(static_cast<hw::u16>(130 * 320 + x), 0x77);
  }
  roster::run_frame(roster);
  for (int x = 0; x < 320; ++x) {
    EXPECT_EQ(work(99 * 320 + x), 0x77);
    EXPECT_EQ(work(158 * 320 + x), 0x77);
    EXPECT_EQ(work(130 * 320 + x), picture()[130 * 320 + x]);
  }
}

TEST_F(Flow, FirstFrameShowsEntryZeroAtRow150InBlack) {
  for (int i = 0; i < 40 * 320; ++i) ASSERT_EQ(screen(i % 320, i / 320), picture()[i]);
  roster::run_frame(roster);
  int text_pixels = 0;
  for (int i = 0; i <= 6400; ++i) {
    const int at = 150 * 320 + i;
    const hw::u8 p = roster.line_buffer->byte(static_cast<hw::u16>(i));
    const bool shown = picture()[at] == 0 && p != 0;
    text_pixels += shown;
    ASSERT_EQ(screen(at % 320, at / 320), shown ? p + 7 : picture()[at]) << "byte " << i;
  }
  EXPECT_GT(text_pixels, 50);
  for (int i = 170 * 320 + 1; i < 64'000; ++i) ASSERT_EQ(screen(i % 320, i / 320), picture()[i]);
  // Shift 7 is the black end of every ink ramp.
  for (const int ink : {192, 200, 213}) EXPECT_EQ(dac_entry(ink + 7)[0] + dac_entry(ink + 7)[1] + dac_entry(ink + 7)[2], 0);
}

TEST_F(Flow, OneTextTakes111FramesAndEntry0FollowsEntry11) {
  EXPECT_EQ(roster.next_name, 2);
  for (int frame = 1; frame <= 110; ++frame) roster::run_frame(roster);
  EXPECT_EQ(roster.text_row, 40);
  EXPECT_EQ(roster.next_name, 2);
  roster::run_frame(roster);
  EXPECT_EQ(roster.text_row, 150);
  EXPECT_EQ(roster.next_name, 3);

  const auto rendered = [&](int entry) {
    const std::vector<hw::u8> now(roster.line_buffer->data(), roster.line_buffer->data() + roster::kLineBytes);
    roster::render_line(roster, *roster.name_list, static_cast<hw::u16>(entry * 256));
    return now == std::vector<hw::u8>(roster.line_buffer->data(), roster.line_buffer->data() + roster::kLineBytes);
  };
  EXPECT_TRUE(rendered(1));
  roster.next_name = 12;
  roster.text_row = 40;
  roster::run_frame(roster);
  EXPECT_EQ(roster.next_name, 1);
  EXPECT_TRUE(rendered(11));
  roster.text_row = 40;
  roster::run_frame(roster);
  EXPECT_EQ(roster.next_name, 2);
  EXPECT_TRUE(rendered(0));
}

TEST_F(Flow, NameListHoldsTheTwelveTextsAndEmptyEntries) {
  for (int k = 0; k < 19; ++k) {
    const hw::u8 length = roster.name_list->byte(static_cast<hw::u16>(256 * k));
    if (k >= 12) {
      EXPECT_EQ(length, 0) << "entry " << k;
      continue;
    }
    const auto& text = roster.assets.name_texts[static_cast<std::size_t>(k)];
    ASSERT_EQ(length, text.size());
    EXPECT_TRUE(std::equal(text.begin(), text.end(), roster.name_list->data() + 256 * k + 1));
  }
  for (int n = 0; n < 256; ++n) {
    for (int c = 0; c < 3; ++c) ASSERT_EQ(dac_entry(n)[c], roster.assets.palette[static_cast<std::size_t>(3 * n + c)]);
  }
}

TEST(NameList, TextLongerThan255IsCutToItsFirst255) {
  roster::RosterAssets assets = roster::builtin_assets();
  assets.name_texts[3].assign(300, 'Q');
  assets.name_texts[3][254] = 'E';
  assets.name_texts[3][255] = 'X';
  hw::Machine machine;
  roster::Roster r(machine, assets);
  roster::build_name_list(r);
  EXPECT_EQ(r.name_list->byte(3 * 256), 255);
  EXPECT_EQ(r.name_list->byte(3 * 256 + 255), 'E');  // the last character kept
  EXPECT_EQ(r.name_list->byte(4 * 256), assets.name_texts[4].size());  // the next entry is whole
}

TEST_F(Flow, RandomDrawsComeInTheSameOrderEveryFrame) {
  // Replays the generator from the seed on another machine: one draw of 20 for the light,
  // then three of 50 for the sprites, hit or miss.
  hw::Machine replay_machine;
  roster::Runtime replay(replay_machine);
  replay.set_seed(roster.runtime.seed());
  std::array<int, 3> flashes{};
  int flares = 0;
  for (int frame = 0; frame < 1500; ++frame) {
    roster::run_frame(roster);
    const bool flare = replay.random_below(20) == 1;
    flares += flare;
    ASSERT_EQ(dac_entry(132)[0], flare ? 22 : 18) << "frame " << frame;
    ASSERT_EQ(dac_entry(132)[1], dac_entry(132)[0]);
    for (int k = 0; k < 3; ++k) {
      const bool flash = replay.random_below(50) == 1;
      flashes[static_cast<std::size_t>(k)] += flash;
      // The sprite's pixels are on the screen exactly when its draw hit.
      const auto& shape = roster::kSpriteShapes[static_cast<std::size_t>(k)];
      const auto& pixels = roster.assets.sprites[static_cast<std::size_t>(k)];
      int shown = 0, opaque = 0;
      for (int x = 0; x < shape.width; ++x) {
        for (int y = 0; y < shape.height; ++y) {
          const hw::u8 p = pixels[static_cast<std::size_t>(x * shape.height + y)];
          if (p == 0) continue;
          ++opaque;
          shown += screen(shape.left + x, shape.top + y) == p;
        }
      }
      ASSERT_EQ(shown == opaque, flash) << "frame " << frame << " sprite " << k + 1;
    }
    ASSERT_EQ(roster.runtime.seed(), replay.seed());
  }
  EXPECT_GT(flares, 0);
  for (const int f : flashes) EXPECT_GT(f, 0);
}

// Presses a key after a given frame and releases it after the next.
class KeyAt : public hw::Host {
 public:
  explicit KeyAt(hw::u64 frame) : frame_(frame) {}
  void present(const hw::Frame& frame, hw::KeyInput& keys) override {
    if (frame.number() == frame_) keys.press(hw::keys::kA);
    if (frame.number() == frame_ + 1) keys.release(hw::keys::kA);
    if (frame.number() > 10'000) throw hw::HostStop{};
    last_mode_ = frame.latch().mode;
  }
  hw::u8 last_mode_ = 0;

 private:
  hw::u64 frame_;
};

TEST(RosterProgram, KeyEndsTheShowInTextModeAndStaysInTheBuffer) {
  hw::Machine machine;
  KeyAt host(5);
  machine.set_host(&host);
  const auto code = machine.run([](hw::Machine& m) { roster::run_roster(m); });
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(machine.vga().mode(), hw::kModeText80x25);
  EXPECT_EQ(host.last_mode_, hw::kModeGraphics320x200);
  EXPECT_EQ(machine.bios_keys(), std::vector<hw::u16>{0x1E61});
  EXPECT_TRUE(machine.dos().output.empty());
}

TEST(RosterProgram, TooLittleMemoryEndsWithRuntimeError203) {
  struct Case {
    hw::u32 heap;
    hw::u8 mode_left;  // the mode is not restored
  };
  // 1,000 bytes fail at the first line buffer, before the mode set; 20,000 hold the line
  // buffers but not the screens.
  for (const Case c : {Case{1'000, hw::kModeText80x25}, Case{20'000, hw::kModeGraphics320x200},
                       Case{146'319, hw::kModeGraphics320x200}}) {
    hw::Machine machine;
    const auto code = machine.run([&](hw::Machine& m) { roster::run_roster(m, c.heap); });
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 203) << c.heap;
    EXPECT_EQ(std::string(machine.dos().output.begin(), machine.dos().output.end()), "Runtime error 203\r\n");
    EXPECT_EQ(machine.vga().mode(), c.mode_left) << c.heap;
  }
  // The five heap buffers (two line buffers, two screens, the name list) take 146,320 bytes in
  // 8-byte units: that much is enough.
  hw::Machine machine;
  KeyAt host(3);
  machine.set_host(&host);
  EXPECT_EQ(machine.run([](hw::Machine& m) { roster::run_roster(m, 146'320); }), std::optional<hw::u8>{0});
}

}  // namespace
