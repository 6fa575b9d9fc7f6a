// SPDX-License-Identifier: GPL-3.0-or-later
// The trace's screen checksum, kept up to date line by line, against the CRC-32 of the whole
// screen dump: after each change of a scripted machine and on every frame of real shows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "authoring/show_builder.h"
#include "host/capture.h"
#include "host/screen_checksum.h"
#include "intro/program.h"
#include "roster/program.h"

namespace {

using hw::u16;
using hw::u32;
using hw::u8;
using host::crc32_algebra::Multiply;

std::vector<Multiply> kernels_here() {
  std::vector<Multiply> kernels;
  for (const Multiply kind : {Multiply::portable, Multiply::carry_less}) {
    if (host::crc32_algebra::supported(kind)) kernels.push_back(kind);
  }
  return kernels;
}

const char* name_of(Multiply kind) { return kind == Multiply::portable ? "portable" : "carry-less"; }

u32 crc_of_dump(const hw::Frame& frame) {
  std::vector<u8> dump;
  frame.scan_out(dump);
  return host::crc32_of(dump.data(), dump.size());
}

TEST(Crc32Algebra, CombinesTheCrcsOfTwoPiecesIntoTheCrcOfBoth) {
  std::mt19937 random(15);
  for (const Multiply kind : kernels_here()) {
    for (int round = 0; round < 200; ++round) {
      // Lengths from empty to several lines, bytes at random.
      std::vector<u8> bytes(random() % 2000);
      for (u8& b : bytes) b = static_cast<u8>(random());
      const std::size_t split = bytes.empty() ? 0 : random() % (bytes.size() + 1);
      const u32 front = host::crc32_of(bytes.data(), split);
      const u32 back = host::crc32_of(bytes.data() + split, bytes.size() - split);
      const u32 factor = host::crc32_algebra::shift_factor(bytes.size() - split, kind);
      ASSERT_EQ(host::crc32_algebra::multiply(front, factor, kind) ^ back, host::crc32_of(bytes.data(), bytes.size()))
          << name_of(kind) << ", " << split << " + " << bytes.size() - split << " bytes";
    }
  }
}

TEST(Crc32Algebra, EveryKernelMultipliesAlike) {
  std::mt19937 random(70);
  std::vector<u32> a(1000), b(1000);
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<u32>(random());
    b[i] = static_cast<u32>(random());
  }
  a[0] = 0;
  b[1] = 0;
  a[2] = b[3] = 0xFFFFFFFF;
  for (const Multiply kind : kernels_here()) {
    std::vector<u32> products(a.size());
    host::crc32_algebra::multiply_each(a.data(), b.data(), products.data(), a.size(), kind);
    for (std::size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(products[i], host::crc32_algebra::multiply(a[i], b[i], Multiply::portable)) << name_of(kind) << " at " << i;
    }
  }
}

// A machine taken through changes one step at a time; after each step the checksum must
// equal the CRC-32 of the dump. Each case runs from a fresh machine in mode 13h.
TEST(ScreenChecksum, EqualsTheCrcOfTheWholeDumpAfterEveryChange) {
  using Step = std::function<void(hw::Machine&)>;
  auto pixel = [](u16 offset, u8 value) { return Step([=](hw::Machine& machine) { machine.vga_frame().write(offset, value); }); };
  auto start = [](u16 address) { return Step([=](hw::Machine& machine) { machine.set_start_address(address); }); };
  auto split = [](u16 line) { return Step([=](hw::Machine& machine) { machine.set_line_compare(line); }); };
  auto mode = [](u8 number) { return Step([=](hw::Machine& machine) { machine.set_video_mode(number); }); };
  auto text = [](u16 offset, u8 value) { return Step([=](hw::Machine& machine) { machine.text_screen().write(offset, value); }); };
  // Memory the CPU's window does not reach, shown with a high start address.
  auto high_memory = [](std::size_t offset, std::size_t count, u8 value) {
    return Step([=](hw::Machine& machine) {
      auto& memory = machine.vga().display_memory();
      for (std::size_t i = 0; i < count; ++i) memory[(offset + i) % memory.size()] = static_cast<u8>(value + i);
    });
  };
  auto copy_row = [](int from, int to) {
    return Step([=](hw::Machine& machine) {
      std::vector<u8> row(machine.vga().display_memory().begin() + from * 320, machine.vga().display_memory().begin() + from * 320 + 320);
      machine.vga_frame().copy_from(static_cast<u16>(to * 320), row.data(), 320);
    });
  };
  const Step picture = [](hw::Machine& machine) {
    std::vector<u8> bytes(hw::kFrameBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(i * 7 + i / 320);
    machine.vga_frame().copy_from(0, bytes.data(), static_cast<u32>(bytes.size()));
  };
  const Step nothing = [](hw::Machine&) {};
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a cleared screen, then nothing", {nothing, nothing}},
      {"one pixel, then another in the same row, then one in the last row",
       {pixel(100 * 320 + 5, 9), pixel(100 * 320 + 6, 10), pixel(199 * 320 + 319, 11)}},
      {"a whole picture, then one pixel of it back to 0", {picture, pixel(50 * 320, 0), nothing}},
      {"a value written over itself", {picture, pixel(10, 7 * 10)}},
      {"the start address moved down and back", {picture, start(80 * 3), pixel(5 * 320 + 1, 200), start(0)}},
      // After the move, the top lines show row 1: made equal to what they showed before.
      {"the start address moved, then the rows shown made as before", {picture, start(80), copy_row(0, 1), copy_row(2, 3)}},
      {"a start address that is no whole row", {picture, start(17), pixel(64'000 - 1, 1)}},
      {"a split at an odd line", {picture, split(101), pixel(0, 3), pixel(120 * 320, 4)}},
      // Lines 0 to 3 show pixel row 0 from the start address and again from address 0, until
      // the start address moves.
      {"a split at line 1, the start address moved", {picture, split(1), pixel(0, 1), start(80), pixel(320, 2), start(0)}},
      {"a split at line 0 and at the last line", {picture, split(0), pixel(2 * 320, 5), split(399), pixel(199 * 320, 6)}},
      {"the same memory above and below the split",
       {picture, split(199), pixel(30 * 320 + 9, 77), pixel(99 * 320, 78), split(200), pixel(100 * 320, 79)}},
      {"the split slid up a line a frame", {picture, split(400), split(396), split(392), pixel(199 * 320, 1), split(100)}},
      {"the upper half of display memory shown", {picture, start(0x7FFF), high_memory(0x1FFFC, 64'000, 9), split(200)}},
      {"lines that wrap round the end of display memory",
       {picture, high_memory(0x3F000, 8000, 33), start(0xFFB8), high_memory(0x3FFF0, 40, 120), pixel(0, 250), split(300)}},
      {"text mode and back",
       {picture, mode(hw::kModeText80x25), text(0, 'A'), text(3999, 0x1E), mode(hw::kModeGraphics320x200), pixel(3, 4)}},
  };
  for (const Multiply kind : kernels_here()) {
    for (const Case& c : cases) {
      hw::Machine machine;
      machine.set_video_mode(hw::kModeGraphics320x200);
      host::ScreenChecksum checksum(kind);
      hw::u64 frame_number = 0;
      auto check = [&](std::size_t step) {
        const hw::Frame frame(frame_number++, 0, machine.vga().latch(), machine.vga());
        EXPECT_EQ(checksum.of(frame), crc_of_dump(frame)) << c.name << ", " << name_of(kind) << ", after step " << step;
      };
      check(0);
      for (std::size_t s = 0; s < c.steps.size(); ++s) {
        c.steps[s](machine);
        check(s + 1);
      }
    }
  }
}

// Every frame of real shows: each sink gets the dump, and the checksum must equal its CRC.
class ComparingSink : public host::FrameSink {
 public:
  void frame(const hw::Frame& frame, const std::vector<u8>& screen) override {
    ++frames;
    if (checksum_.of(frame) != host::crc32_of(screen.data(), screen.size())) mismatches.push_back(frame.number());
  }
  int frames = 0;
  std::vector<hw::u64> mismatches;

 private:
  host::ScreenChecksum checksum_;
};

TEST(ScreenChecksum, EqualsTheCrcOfTheDumpOnEveryFrameOfTheShows) {
  struct Show {
    const char* name;
    std::function<void(hw::Machine&)> program;
    std::vector<const char*> keys;
    hw::u64 frames;
  };
  auto demo = [](const char* file) {
    const authoring::BuildResult built = authoring::build_show(std::string(RETRACE_SOURCE_DIR) + "/examples/demo/" + file);
    EXPECT_TRUE(built.blocks != nullptr) << file;
    return built.blocks ? intro::program(*built.blocks) : std::function<void(hw::Machine&)>([](hw::Machine&) {});
  };
  const Show shows[] = {
      // From the text screen it starts on, through the fade and tile reveal, to the tile clear.
      {"demo", demo("show.toml"), {"400:kp-minus"}, 800},
      // The split-screen slide in and out, shown from the upper half of display memory.
      {"demo slide", demo("slide.toml"), {"300:esc"}, 600},
      {"roster", roster::program(), {"300:space"}, 600},
  };
  for (const Show& show : shows) {
    std::vector<host::ScheduledKey> keys;
    for (const char* key : show.keys) ASSERT_FALSE(host::parse_key_schedule(key, keys).has_value());
    hw::Machine machine;
    host::CaptureHost capture(show.frames, keys);
    auto sink = std::make_unique<ComparingSink>();
    ComparingSink& comparing = *sink;
    capture.add_sink(std::move(sink));
    machine.set_host(&capture);
    machine.run(show.program);
    EXPECT_GT(comparing.frames, 100) << show.name;
    EXPECT_TRUE(comparing.mismatches.empty()) << show.name << ": " << comparing.mismatches.size()
                                              << " frames differ, the first " << comparing.mismatches.front();
  }
}

}  // namespace
