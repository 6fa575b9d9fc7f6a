// SPDX-License-Identifier: GPL-3.0-or-later
// The run-time library the roster is built on: its random numbers, delay and heap.
#include "roster/runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hw/machine.h"

namespace {

using hw::u16;

TEST(Runtime, RandomNumbersFollowTheGeneratorFromTheClockSeed) {
  hw::MachineProfile profile;
  // The clock reads 12:34:56.78. The seed holds its four parts a byte each, hours highest: 12, 34,
  // 56 and 78 are 0x0C, 0x22, 0x38 and 0x4E, hence 0x0C22384E.
  profile.clock_start_hundredths = ((12 * 60 + 34) * 60 + 56) * 100 + 78;
  hw::Machine machine(profile);
  roster::Runtime runtime(machine);
  runtime.randomize();
  EXPECT_EQ(runtime.seed(), 0x0C22384Eu);
  hw::u32 seed = runtime.seed();
  std::vector<int> seen(50, 0);
  for (int i = 0; i < 5000; ++i) {
    seed = seed * 134775813u + 1u;
    // The step above wraps modulo 2^32, but this product needs 64 bits: its upper half scales the
    // seed to 0..49, so a seed of 0x80000000 gives 25.
    const u16 expected = static_cast<u16>((hw::u64{seed} * 50) >> 32);
    const u16 drawn = runtime.random_below(50);
    ASSERT_EQ(drawn, expected);
    ++seen[drawn];
  }
  // 5,000 draws over 50 values average 100 each, so the floor is half the average.
  for (const int count : seen) EXPECT_GT(count, 50);  // every value comes up
}

TEST(Runtime, DelayMsTakesItsTimeAndKeepsServingTheKeyboard) {
  hw::Machine machine;
  roster::Runtime runtime(machine);
  const hw::u64 before = machine.now_ns();
  machine.key_input().press(hw::keys::kA);
  runtime.delay_ms(5);
  EXPECT_GE(machine.now_ns() - before, 5'000'000u);
  EXPECT_LT(machine.now_ns() - before, 5'100'000u);
  EXPECT_TRUE(runtime.key_pressed());
  EXPECT_TRUE(runtime.key_pressed());  // the test leaves the key waiting
}

TEST(Runtime, MemoryRunsOutWithRuntimeError203) {
  hw::Machine machine;
  roster::Runtime runtime(machine, 100'000);
  int buffers = 0;
  const auto code = machine.run([&](hw::Machine& m) {
    m.set_video_mode(hw::kModeGraphics320x200);
    // Two buffers take 80,000 of the 100,000 bytes. The third request finds at most 20,000 left
    // and ends the run, the only way out of this loop.
    for (;;) {
      runtime.get_mem(40'000);
      ++buffers;
    }
  });
  EXPECT_EQ(code, 203);
  EXPECT_EQ(buffers, 2);
  const std::string out(machine.dos().output.begin(), machine.dos().output.end());
  EXPECT_EQ(out, "Runtime error 203\r\n");
  EXPECT_EQ(machine.vga().mode(), hw::kModeGraphics320x200);  // the mode is not restored
}

}  // namespace
