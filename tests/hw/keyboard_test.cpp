// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard path: keyboard, controller, interrupt controller, the vector table and the
// BIOS's INT 9 and INT 16h.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hw/firmware/data_area.h"
#include "hw/machine.h"

namespace {

using hw::u16;
using hw::u8;

namespace keys = hw::keys;
constexpr hw::KeyCode kA = keys::kA, kB = keys::kB, kEsc = keys::kEscape, kLeftShift = keys::kLeftShift;

void run_for_ms(hw::Machine& machine, double ms) {
  const hw::u64 until = machine.now_ns() + static_cast<hw::u64>(ms * 1e6);
  while (machine.now_ns() < until) {
    machine.service_interrupts();
    machine.charge(std::min<hw::u64>(until - machine.now_ns(), 100'000));
  }
  machine.service_interrupts();
}

void tap(hw::Machine& machine, hw::KeyCode key) {
  machine.key_input().press(key);
  run_for_ms(machine, 5);
  machine.key_input().release(key);
  run_for_ms(machine, 5);
}

// A handler of our own on IRQ1, placed in the vector like a program would.
struct Irq1Hook {
  hw::Machine& machine;
  int calls = 0;
  std::vector<u8> bytes;
  Irq1Hook(hw::Machine& hooked, bool acknowledge, bool end_of_interrupt) : machine(hooked) {
    const hw::FarPointer at{0x0100, 0x2000};
    machine.place_code(at, [this, acknowledge, end_of_interrupt](hw::Registers&) {
      ++calls;
      bytes.push_back(machine.in(hw::kKeyboardData));
      if (acknowledge) {
        const u8 b = machine.in(hw::kKeyboardControl);
        machine.out(hw::kKeyboardControl, static_cast<u8>(b | hw::kKeyboardAcknowledge));
        machine.out(hw::kKeyboardControl, b);
      }
      if (end_of_interrupt) machine.out(hw::kPicCommand, hw::kPicEndOfInterrupt);
    });
    machine.disable_interrupts();
    machine.set_vector(hw::kKeyboardInterrupt, at);
    machine.enable_interrupts();
  }
};

TEST(KeyboardPath, TheBiosStoresKeyCodesAndKeepsShiftFlags) {
  hw::Machine machine;
  tap(machine, kA);
  machine.key_input().press(kLeftShift);
  run_for_ms(machine, 5);
  EXPECT_EQ(machine.shift_flags() & hw::bda::kLeftShift, hw::bda::kLeftShift);
  tap(machine, kA);
  machine.key_input().release(kLeftShift);
  run_for_ms(machine, 5);
  EXPECT_EQ(machine.shift_flags(), 0);
  EXPECT_EQ(machine.bios_keys(), (std::vector<u16>{0x1E61, 0x1E41}));
}

TEST(KeyboardPath, KeyCodesOfTheBios) {
  struct Case {
    std::vector<hw::KeyCode> held;
    hw::KeyCode key;
    u16 expected;
  };
  const hw::KeyCode ctrl = keys::kLeftCtrl, alt = keys::kLeftAlt, caps = keys::kCapsLock;
  const std::vector<Case> cases = {
      {{}, kEsc, 0x011B},
      {{}, keys::kKeypadMinus, 0x4A2D},
      {{}, keys::kKeypadPlus, 0x4E2B},
      {{}, keys::kEnter, 0x1C0D},
      {{}, keys::kKeypadEnter, 0x1C0D},
      {{}, keys::kUp, 0x4800},
      {{}, keys::kKeypad8, 0x4800},  // without Num Lock
      {{}, keys::kF1, 0x3B00},
      {{}, keys::k1, 0x0231},
      {{kLeftShift}, keys::k1, 0x0221},  // !
      {{ctrl}, keys::kC, 0x2E03},
      {{alt}, keys::kX, 0x2D00},
      // Keypad minus and plus with Ctrl or Alt, as the enhanced keyboard's BIOS gives them.
      {{ctrl}, keys::kKeypadMinus, 0x8E00},
      {{ctrl}, keys::kKeypadPlus, 0x9000},
      {{alt}, keys::kKeypadMinus, 0x4A00},
      {{alt}, keys::kKeypadPlus, 0x4E00},
      {{keys::kRightCtrl}, keys::kKeypadPlus, 0x9000},
      {{ctrl}, keys::kKeypad8, 0x8D00},
  };
  for (const Case& c : cases) {
    hw::Machine machine;
    for (const auto k : c.held) machine.key_input().press(k);
    run_for_ms(machine, 5);
    tap(machine, c.key);
    SCOPED_TRACE(testing::Message() << "make code " << int{c.key.make});
    ASSERT_EQ(machine.bios_keys().size(), 1u);
    EXPECT_EQ(machine.bios_keys()[0], c.expected);
  }
  hw::Machine machine;
  tap(machine, caps);
  tap(machine, kA);
  EXPECT_EQ(machine.bios_keys(), (std::vector<u16>{0x1E41}));
}

TEST(KeyboardPath, AFullBufferDropsTheSixteenthKey) {
  hw::Machine machine;
  const u8 letters[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23};
  for (const u8 make : letters) tap(machine, hw::KeyCode{make});
  const auto stored = machine.bios_keys();
  ASSERT_EQ(stored.size(), 15u);
  EXPECT_EQ(stored.front() >> 8, 0x10);
  EXPECT_EQ(stored.back() >> 8, 0x22);  // the last one, 23h, found the buffer full
  // Reading one makes room again.
  machine.read_key();
  tap(machine, keys::kH);
  EXPECT_EQ(machine.bios_keys().back() >> 8, 0x23);
}

TEST(KeyboardPath, AByteSwallowedByAHandlerNeverReachesTheBios) {
  hw::Machine machine;
  Irq1Hook hook(machine, /*acknowledge=*/true, /*end_of_interrupt=*/true);
  tap(machine, kA);
  machine.key_input().press(kLeftShift);
  run_for_ms(machine, 5);
  EXPECT_EQ(hook.bytes, (std::vector<u8>{0x1E, 0x9E, 0x2A}));
  EXPECT_TRUE(machine.bios_keys().empty());
  EXPECT_FALSE(machine.key_available());
  EXPECT_EQ(machine.shift_flags(), 0);
}

TEST(KeyboardPath, NoSecondInterruptBeforeTheEndOfInterrupt) {
  hw::Machine machine;
  Irq1Hook hook(machine, /*acknowledge=*/true, /*end_of_interrupt=*/false);
  tap(machine, kA);
  tap(machine, kB);
  EXPECT_EQ(hook.calls, 1);
  machine.out(hw::kPicCommand, hw::kPicEndOfInterrupt);
  run_for_ms(machine, 1);
  EXPECT_EQ(hook.calls, 2);
  EXPECT_EQ(hook.bytes[1], 0x9E);  // the release of A was waiting in the controller
}

TEST(KeyboardPath, TheNextByteWaitsForTheAcknowledgePulse) {
  hw::Machine machine;
  Irq1Hook hook(machine, /*acknowledge=*/false, /*end_of_interrupt=*/true);
  tap(machine, kA);
  tap(machine, kB);
  EXPECT_EQ(hook.bytes, (std::vector<u8>{0x1E}));
  EXPECT_EQ(machine.in(hw::kKeyboardData), 0x1E);  // still in the output buffer
}

TEST(KeyboardPath, InterruptsWaitWhileDisabled) {
  hw::Machine machine;
  machine.disable_interrupts();
  tap(machine, kA);
  EXPECT_TRUE(machine.bios_keys().empty());
  machine.enable_interrupts();
  EXPECT_TRUE(machine.key_available());
}

TEST(Typematic, AHeldKeyRepeatsAfterHalfASecondThenElevenTimesASecond) {
  hw::Machine machine;
  machine.key_input().press(kA);
  // Each byte arrives 1 ms after it is sent; repeats at 500 ms, then every 91.74 ms.
  struct Sample {
    double at_ms;
    std::size_t keys;
  };
  double now_ms = 0;
  for (const Sample s : {Sample{2, 1}, Sample{500, 1}, Sample{502, 2}, Sample{592.5, 2}, Sample{593.5, 3},
                         Sample{500 + 91.74 * 10 + 2, 12}}) {
    run_for_ms(machine, s.at_ms - now_ms);
    now_ms = s.at_ms;
    EXPECT_EQ(machine.bios_keys().size(), s.keys) << "at " << s.at_ms << " ms";
  }
  machine.key_input().release(kA);
  run_for_ms(machine, 1000);
  EXPECT_EQ(machine.bios_keys().size(), 12u);
}

TEST(Typematic, OnlyTheLastKeyPressedRepeats) {
  hw::Machine machine;
  machine.key_input().press(kA);
  run_for_ms(machine, 300);
  machine.key_input().press(kB);
  run_for_ms(machine, 700);
  const auto keys = machine.bios_keys();
  std::size_t a = 0, b = 0;
  for (const u16 k : keys) (k >> 8 == 0x1E ? a : b) += 1;
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 1u + 3u);  // B repeats at 800, 892, 983 ms
}

TEST(KeyboardFlood, ThousandsOfEventsBetweenTwoFramesAreBoundedByTheHardware) {
  hw::Machine machine;
  for (int i = 0; i < 5000; ++i) {
    machine.key_input().press({static_cast<u8>(0x10 + i % 10)});
    machine.key_input().release({static_cast<u8>(0x10 + i % 10)});
  }
  // The keyboard's own buffer holds 16 bytes; the rest are lost on the keyboard.
  EXPECT_EQ(machine.keyboard().state().fifo_count, 16);
  EXPECT_EQ(machine.keyboard().state().bytes_lost, 10000u - 16u);
  run_for_ms(machine, 100);
  EXPECT_EQ(machine.bios_keys().size(), 8u);  // 16 bytes: 8 presses and their releases
}

TEST(KeyboardFlood, AKeyHeldForMinutesFillsTheBufferToFifteen) {
  hw::Machine machine;
  machine.key_input().press(kA);
  run_for_ms(machine, 5 * 60 * 1000);
  EXPECT_EQ(machine.bios_keys().size(), 15u);
  EXPECT_LE(machine.keyboard().state().fifo_count, 16);
  machine.key_input().release(kA);
  run_for_ms(machine, 10);
  EXPECT_EQ(machine.bios_keys().size(), 15u);
  EXPECT_FALSE(machine.keyboard().is_down(kA));
}

// Presses a key when a given frame is taken.
struct PressAtFrame : hw::Host {
  hw::u64 frame;
  hw::KeyCode key;
  void present(const hw::Frame& f, hw::KeyInput& keys) override {
    if (f.number() == frame) keys.press(key);
    if (f.number() > 1000) throw hw::HostStop{};
  }
};

TEST(KeyboardService, ReadKeyWaitsForAKey) {
  hw::Machine machine;
  PressAtFrame host;
  host.frame = 3;
  host.key = kEsc;
  machine.set_host(&host);
  u16 key = 0;
  const auto code = machine.run([&](hw::Machine& m) {
    key = m.read_key();
    m.exit_to_dos(7);
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(key, 0x011B);
  EXPECT_EQ(machine.frames_taken(), 4u);
}

}  // namespace
