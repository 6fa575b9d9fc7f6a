// SPDX-License-Identifier: GPL-3.0-or-later
// The VGA as the programs drive it: DAC cycles, CRTC line compare bits, the retrace clock and
// what the screen shows for a start address and a split.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "hw/machine.h"

namespace {

using hw::u16;
using hw::u8;

TEST(Dac, WriteIndexTakesRedGreenBlueThenMovesOn) {
  hw::Machine machine;
  machine.out(hw::kDacWriteIndex, 255);
  for (const int v : {1, 2, 3, 4, 5, 0x7F}) machine.out(hw::kDacData, static_cast<u8>(v));
  const auto& colours = machine.vga().dac().state().colours;
  EXPECT_EQ(colours[255 * 3 + 0], 1);
  EXPECT_EQ(colours[255 * 3 + 2], 3);
  // The index wrapped from 255 to 0; components keep their low six bits.
  EXPECT_EQ(colours[0], 4);
  EXPECT_EQ(colours[1], 5);
  EXPECT_EQ(colours[2], 0x3F);
  EXPECT_EQ(machine.in(hw::kDacWriteIndex), 1);
}

TEST(Dac, AnEntryChangesOnlyWhenItsBlueArrives) {
  hw::Machine machine;
  const u8 before = machine.vga().dac().state().colours[10 * 3];
  machine.out(hw::kDacWriteIndex, 10);
  machine.out(hw::kDacData, 60);
  machine.out(hw::kDacData, 61);
  EXPECT_EQ(machine.vga().dac().state().colours[10 * 3], before);
  machine.out(hw::kDacData, 62);
  EXPECT_EQ(machine.vga().dac().state().colours[10 * 3], 60);
}

TEST(Dac, ReadIndexCyclesAndWritingAnIndexRestartsTheCycle) {
  hw::Machine machine;
  machine.write_dac(7, std::vector<u8>{11, 12, 13, 21, 22, 23});
  machine.out(hw::kDacReadIndex, 7);
  EXPECT_EQ(machine.in(hw::kDacData), 11);
  EXPECT_EQ(machine.in(hw::kDacData), 12);
  machine.out(hw::kDacReadIndex, 8);  // mid-entry: starts over at red of entry 8
  EXPECT_EQ(machine.in(hw::kDacData), 21);
  EXPECT_EQ(machine.in(hw::kDacData), 22);
  EXPECT_EQ(machine.in(hw::kDacData), 23);
  EXPECT_EQ(machine.in(hw::kDacReadIndex), 0x03);
}

TEST(Crtc, LineCompareBitsLandWhereTheVgaKeepsThem) {
  struct Case {
    u16 line;
    u8 reg18;
    bool bit8;
  };
  for (const Case c : {Case{0, 0x00, false}, Case{255, 0xFF, false}, Case{256, 0x00, true}, Case{400, 0x90, true},
                       Case{511, 0xFF, true}, Case{600, 0x58, false}}) {
    hw::Machine machine;
    machine.set_video_mode(hw::kModeGraphics320x200);
    const auto& regs = machine.vga().crtc().state().registers;
    const u8 overflow_before = regs[hw::kCrtcOverflow];
    const u8 max_scan_before = regs[hw::kCrtcMaximumScanLine];
    machine.set_line_compare(c.line);
    SCOPED_TRACE(c.line);
    EXPECT_EQ(regs[hw::kCrtcLineCompare], c.reg18);
    EXPECT_EQ((regs[hw::kCrtcOverflow] & hw::kLineCompareBit8) != 0, c.bit8);
    EXPECT_EQ(regs[hw::kCrtcMaximumScanLine] & hw::kLineCompareBit9, 0);
    // The other bits of both registers survive the read-modify-write.
    EXPECT_EQ(regs[hw::kCrtcOverflow] & ~hw::kLineCompareBit8, overflow_before & ~hw::kLineCompareBit8);
    EXPECT_EQ(regs[hw::kCrtcMaximumScanLine] & ~hw::kLineCompareBit9, max_scan_before & ~hw::kLineCompareBit9);
    EXPECT_EQ(machine.vga().crtc().line_compare(), c.line % 512);
  }
}

TEST(Crtc, WriteProtectionSparesOnlyTheLineCompareBitOfOverflow) {
  hw::Machine machine;
  machine.set_video_mode(hw::kModeGraphics320x200);
  const auto& regs = machine.vga().crtc().state().registers;
  ASSERT_TRUE(regs[hw::kCrtcVerticalRetraceEnd] & hw::kCrtcWriteProtect);
  const u8 horizontal_total = regs[0];
  machine.out16(hw::kCrtcIndex, 0x1200);  // register 0 := 12h, refused
  EXPECT_EQ(regs[0], horizontal_total);
  machine.out(hw::kCrtcIndex, hw::kCrtcOverflow);
  machine.out(hw::kCrtcData, 0x00);
  EXPECT_EQ(regs[hw::kCrtcOverflow], 0x1F & ~hw::kLineCompareBit8);
}

TEST(Crtc, StartAddressGoesInAsTwoSixteenBitWrites) {
  hw::Machine machine;
  machine.set_video_mode(hw::kModeGraphics320x200);
  machine.set_start_address(0x7FFF);
  EXPECT_EQ(machine.vga().crtc().start_address(), 0x7FFF);
  EXPECT_TRUE(machine.interrupts_enabled());
}

// Records the virtual time of every frame.
struct FrameClock : hw::Host {
  std::vector<hw::u64> times_ns;
  void present(const hw::Frame& frame, hw::KeyInput&) override { times_ns.push_back(frame.t_ns()); }
};

TEST(Retrace, WaitRetraceReturnsAtEachStartOfRetraceAt70Hz) {
  hw::Machine machine;
  FrameClock clock;
  machine.set_host(&clock);
  std::vector<hw::u64> returns;
  for (int i = 0; i < 71; ++i) {
    machine.wait_retrace();
    returns.push_back(machine.now_ns());
    EXPECT_TRUE(machine.in(hw::kInputStatus1) & hw::kInputStatusVerticalRetrace);
  }
  ASSERT_EQ(clock.times_ns.size(), 71u);
  for (std::size_t i = 0; i < returns.size(); ++i) {
    // Each wait ends within a few port reads of the frame being taken.
    EXPECT_GE(returns[i], clock.times_ns[i]);
    EXPECT_LT(returns[i] - clock.times_ns[i], 5'000u);
  }
  const double period_ns = double(clock.times_ns.back() - clock.times_ns.front()) / 70.0;
  EXPECT_NEAR(1e9 / period_ns, 70.086, 0.001);
  // The first retrace begins on line 412 of the first frame.
  EXPECT_NEAR(double(clock.times_ns[0]), 412 * 800 / 25.175e6 * 1e9, 1.0);
}

TEST(Retrace, BitIsSetForTwoLinesOnly) {
  hw::Machine machine;
  machine.wait_retrace();
  const hw::u64 start = machine.retrace_start_ns(0);
  int set_reads = 0;
  while (machine.in(hw::kInputStatus1) & hw::kInputStatusVerticalRetrace) ++set_reads;
  const double retrace_us = double(machine.now_ns() - start) / 1000.0;
  EXPECT_NEAR(retrace_us, 2 * 31.778, 1.5);
  EXPECT_GT(set_reads, 50);
}

TEST(Retrace, AWaitStartedDuringRetraceWaitsForTheNextOne) {
  hw::Machine machine;
  machine.wait_retrace();
  machine.wait_retrace();
  EXPECT_EQ(machine.frames_taken(), 2u);
}

// Takes the latched screen of every frame.
struct ScreenGrab : hw::Host {
  std::vector<hw::u8> last;
  hw::DisplayLatch latch;
  void present(const hw::Frame& frame, hw::KeyInput&) override {
    frame.scan_out(last);
    latch = frame.latch();
  }
};

TEST(Display, StartAddressAndSplitDecideWhichMemoryEachScanLineShows) {
  hw::Machine machine;
  ScreenGrab grab;
  machine.set_host(&grab);
  machine.set_video_mode(hw::kModeGraphics320x200);
  // Pixel row y of vga_frame holds the value y + 1 in every column.
  for (u16 y = 0; y < 200; ++y) machine.vga_frame().fill(static_cast<u16>(y * 320), static_cast<u8>(y + 1), 320);

  machine.wait_retrace();
  ASSERT_EQ(grab.last.size(), hw::kScanOutBytes);
  EXPECT_EQ(grab.last[0], 1);
  EXPECT_EQ(grab.last[1 * 320], 1);    // two scan lines per pixel row
  EXPECT_EQ(grab.last[399 * 320], 200);

  machine.set_start_address(0x7FFF);   // memory nothing writes
  machine.set_line_compare(99);        // latched at the next retrace
  machine.wait_retrace();
  EXPECT_EQ(grab.latch.line_compare, 99);
  EXPECT_EQ(grab.last[0], 0);          // above the split: blank
  EXPECT_EQ(grab.last[99 * 320], 0);   // the compare line itself still shows the start address
  EXPECT_EQ(grab.last[100 * 320], 1);  // after it, pixel row 0 from address 0
  EXPECT_EQ(grab.last[101 * 320], 1);
  EXPECT_EQ(grab.last[102 * 320], 2);
  EXPECT_EQ(grab.last[399 * 320], 150);

  machine.set_start_address(80);       // 80 x 4 bytes: one pixel row further on
  machine.set_line_compare(400);
  machine.wait_retrace();
  EXPECT_EQ(grab.last[0], 2);
  EXPECT_EQ(grab.last[397 * 320], 200);
  EXPECT_EQ(grab.last[398 * 320], 0);  // past the end of vga_frame
}

TEST(ModeSet, RestoresStartAddressSplitAndColoursAndClearsTheScreen) {
  hw::Machine machine;
  machine.set_video_mode(hw::kModeGraphics320x200);
  machine.vga_frame().fill(0, 9, 64000);
  machine.set_start_address(0x7FFF);
  machine.set_line_compare(0);
  machine.write_dac(0, std::vector<u8>{63, 63, 63});
  machine.set_video_mode(hw::kModeGraphics320x200);
  EXPECT_EQ(machine.vga().crtc().start_address(), 0);
  EXPECT_EQ(machine.vga().crtc().line_compare(), 0x3FF);
  EXPECT_EQ(machine.vga().display_memory()[12345], 0);
  EXPECT_EQ(machine.vga().dac().state().colours, hw::default_dac_mode13());
  EXPECT_EQ(machine.vga().dac().state().colours[15 * 3], 63);  // entry 15 white

  machine.set_video_mode(hw::kModeText80x25);
  const auto& text = machine.vga().text_memory();
  EXPECT_EQ(text[0], 0x20);
  EXPECT_EQ(text[3999], 0x07);
  EXPECT_EQ(machine.cursor_row(), 0);
  EXPECT_EQ(machine.cursor_col(), 0);
  EXPECT_EQ(machine.vga().dac().state().colours, hw::default_dac_mode3());
}

TEST(DacBlock, LoadsAndReadsAllEntriesThroughTheBios) {
  hw::Machine machine;
  hw::Segment table;
  for (u16 i = 0; i < 768; ++i) table.set_byte(static_cast<u16>(100 + i), static_cast<u8>(i % 64));
  const hw::u64 before = machine.now_ns();
  machine.set_dac_block(0, 256, table, 100);
  // 64 of these take about a third of a second: the pace of the palette fades.
  EXPECT_NEAR(double(machine.now_ns() - before) * 64 / 1e9, 0.33, 0.02);
  hw::Segment back;
  machine.read_dac_block(0, 256, back, 0);
  for (u16 i = 0; i < 768; ++i) ASSERT_EQ(back.byte(i), i % 64);
}

}  // namespace

// --- Changed scan lines ---------------------------------------------------------------------

namespace changed_rows {

// The scan lines first .. first + count - 1, as a set, whole or dots [from, to) of each.
hw::RowSet lines(std::initializer_list<std::pair<int, int>> ranges) {
  hw::RowSet set;
  for (const auto& [first, count] : ranges) set.insert_range(first, count);
  return set;
}
hw::RowSet dots(std::initializer_list<std::array<int, 4>> ranges) {
  hw::RowSet set;
  for (const auto& [first, count, from, to] : ranges) {
    for (int line = first; line < first + count; ++line) set.insert(line, from, to);
  }
  return set;
}

// Runs of lines with their dots: "200-201:4-8 398-399" (no dots: the whole line).
std::string describe(const hw::RowSet& set) {
  std::string text;
  for (int line = 0; line < hw::kScreenImageHeight; ++line) {
    if (!set.contains(line)) continue;
    const hw::RowSet::Columns columns = set.columns(line);
    int last = line;
    while (last + 1 < hw::kScreenImageHeight && set.contains(last + 1) && set.columns(last + 1) == columns) ++last;
    text += std::to_string(line) + (last > line ? "-" + std::to_string(last) : "");
    if (columns != hw::RowSet::Columns{0, hw::RowSet::kWholeLine}) {
      text += ":" + std::to_string(columns.first) + "-" + std::to_string(columns.end);
    }
    text += " ";
    line = last;
  }
  return text.empty() ? "none" : text;
}

void set_cursor_cell(hw::Machine& machine, u16 cell) {
  auto& registers = machine.vga().crtc().state().registers;
  registers[hw::kCrtcCursorLocationHigh] = static_cast<u8>(cell >> 8);
  registers[hw::kCrtcCursorLocationLow] = static_cast<u8>(cell);
}

TEST(ChangedRows, EachChangeMarksTheScanLinesItReachesAndEveryLineThatDiffers) {
  struct Case {
    const char* name;
    u8 mode;
    std::function<void(hw::Machine&)> setup, change;
    hw::u64 frame_before, frame_after;
    hw::RowSet expected;
  };
  auto none = [](hw::Machine&) {};
  const hw::RowSet all = hw::RowSet::all();
  const Case cases[] = {
      {"nothing written", 0x13, none, none, 0, 1, {}},
      {"one pixel", 0x13, none, [](hw::Machine& machine) { machine.vga_frame().write(100 * 320 + 5, 9); }, 0, 1,
       dots({{200, 2, 4, 8}})},
      {"the last pixel of a row", 0x13, none, [](hw::Machine& machine) { machine.vga_frame().write(7 * 320 + 319, 9); }, 0, 1,
       dots({{14, 2, 316, 320}})},
      {"a fill across two rows", 0x13, none, [](hw::Machine& machine) { machine.vga_frame().fill(10 * 320 + 300, 4, 40); }, 0,
       1, dots({{20, 2, 300, 320}, {22, 2, 0, 20}})},
      {"a copy of what is already there", 0x13, none,
       [](hw::Machine& machine) {
         std::vector<u8> bytes(64'000, 0);
         bytes[150 * 320 + 7] = 3;  // one pixel differs
         machine.vga_frame().copy_from(0, bytes.data(), 64'000);
       },
       0, 1, dots({{300, 2, 4, 8}})},
      {"a copy", 0x13, none,
       [](hw::Machine& machine) {
         const std::vector<u8> bytes(320, 5);
         machine.vga_frame().copy_from(199 * 320, bytes.data(), 320);
       },
       0, 1, dots({{398, 2, 0, 320}})},
      {"a scattered blit", 0x13, none,
       [](hw::Machine& machine) {
         machine.vga_frame().write_scattered(2, [](hw::u32 i, u16& offset, u8& value) {
           offset = static_cast<u16>(i == 0 ? 3 * 320 : 150 * 320 + 8);
           value = 1;
         });
       },
       0, 1, dots({{6, 2, 0, 4}, {300, 2, 8, 12}})},
      {"a copy of what is already there, from an offset inside a 64-byte piece", 0x13, none,
       [](hw::Machine& machine) {
         std::vector<u8> bytes(700, 0);
         bytes[3] = 3;    // in the piece the copy starts inside: row 5, x 13
         bytes[500] = 4;  // in a whole piece: row 6, x 190
         machine.vga_frame().copy_from(5 * 320 + 10, bytes.data(), 700);
       },
       0, 1, dots({{10, 2, 12, 16}, {12, 2, 188, 192}})},
      {"a scattered blit that writes a unit twice in a row and goes on to the next", 0x13, none,
       [](hw::Machine& machine) {
         const u16 offsets[] = {3 * 320, 3 * 320 + 3, 3 * 320 + 4, 150 * 320 + 8, 150 * 320 + 9};
         machine.vga_frame().write_scattered(5, [&](hw::u32 i, u16& offset, u8& value) {
           offset = offsets[i];
           value = 1;
         });
       },
       0, 1, dots({{6, 2, 0, 8}, {300, 2, 8, 12}})},
      {"a pixel shown above and below the split", 0x13,
       [](hw::Machine& machine) {
         machine.set_start_address(80 * 20);  // the display begins at pixel row 20
         machine.set_line_compare(199);
       },
       [](hw::Machine& machine) { machine.vga_frame().write(23 * 320, 9); }, 0, 1,
       dots({{6, 2, 0, 4}, {246, 2, 0, 4}})},
      {"a write off the screen", 0x13, none, [](hw::Machine& machine) { machine.vga_frame().write(64'100, 9); }, 0, 1, {}},
      {"a DAC colour nothing shows", 0x13, none, [](hw::Machine& machine) { machine.write_dac(77, std::vector<u8>{1, 2, 3}); },
       0, 1, {}},
      {"a DAC colour shown in two rows", 0x13,
       [](hw::Machine& machine) {
         machine.vga_frame().write(10 * 320 + 319, 77);
         machine.vga_frame().write(190 * 320, 77);
       },
       [](hw::Machine& machine) { machine.write_dac(77, std::vector<u8>{1, 2, 3}); }, 0, 1,
       dots({{20, 2, 319, 320}, {380, 2, 0, 1}})},
      {"a DAC colour rewritten as it was", 0x13, none,
       [](hw::Machine& machine) { machine.write_dac(0, std::vector<u8>{0, 0, 0}); }, 0, 1, {}},
      {"a DAC colour in text mode", 0x03, none, [](hw::Machine& machine) { machine.write_dac(77, std::vector<u8>{1, 2, 3}); }, 0,
       1, all},
      {"the PEL mask", 0x13, none, [](hw::Machine& machine) { machine.out(hw::kDacPelMask, 0x7F); }, 0, 1, all},
      {"the start address", 0x13, none, [](hw::Machine& machine) { machine.set_start_address(80); }, 0, 1, all},
      {"the line compare", 0x13, none, [](hw::Machine& machine) { machine.set_line_compare(100); }, 0, 1, all},
      {"a mode set", 0x13, none, [](hw::Machine& machine) { machine.set_video_mode(0x13); }, 0, 1, dots({{0, 400, 0, 320}})},
      {"display memory reached without the window", 0x13, none,
       [](hw::Machine& machine) { machine.vga().display_memory()[5] = 1; }, 0, 1, dots({{0, 400, 0, 320}})},
      {"a character", 0x03, none, [](hw::Machine& machine) { machine.text_screen().write((3 * 80 + 10) * 2, 'A'); }, 0, 1,
       dots({{48, 16, 90, 99}})},
      {"an attribute", 0x03, none, [](hw::Machine& machine) { machine.text_screen().write((24 * 80 + 79) * 2 + 1, 0x1F); },
       0, 1, dots({{384, 16, 711, 720}})},
      {"the cursor moved", 0x03, none, [](hw::Machine& machine) { set_cursor_cell(machine, 5 * 80 + 2); }, 0, 1,
       lines({{0, 16}, {80, 16}})},
      {"the cursor blinking off", 0x03, none, none, 7, 8, lines({{0, 16}})},
      {"blinking characters turning", 0x03,
       [](hw::Machine& machine) {
         machine.text_screen().write((2 * 80 + 4) * 2, 'B');
         machine.text_screen().write((2 * 80 + 4) * 2 + 1, 0x87);
         set_cursor_cell(machine, 2000);  // off the screen
       },
       none, 15, 16, lines({{32, 16}})},
  };
  for (const Case& c : cases) {
    hw::Machine machine;
    machine.set_video_mode(c.mode);
    c.setup(machine);
    hw::ScreenImage before, after;
    const hw::Frame first(c.frame_before, 0, machine.vga().latch(), machine.vga());
    EXPECT_EQ(first.changed_rows(), all) << c.name << ": the first frame asked about";
    first.picture(before);
    c.change(machine);
    const hw::Frame second(c.frame_after, 0, machine.vga().latch(), machine.vga());
    const hw::RowSet changed = second.changed_rows();
    EXPECT_EQ(describe(changed), describe(c.expected)) << c.name;
    EXPECT_EQ(second.changed_rows(), changed) << c.name << ": asked twice";
    second.picture(after);
    // Drawing only the changed lines over the earlier picture gives the whole new one.
    hw::ScreenImage partial = before;
    second.picture(partial, changed);
    EXPECT_TRUE(partial.width == after.width && partial.indices == after.indices) << c.name << ": partial picture";
    for (int line = 0; line < hw::kScreenImageHeight; ++line) {
      const auto row = [&](const hw::ScreenImage& image) {
        const auto at = image.indices.begin() + std::ptrdiff_t{image.width} * line;
        return std::vector<u8>(at, at + image.width);
      };
      if (before.width != after.width) continue;
      const auto old_row = row(before), new_row = row(after);
      const hw::RowSet::Columns columns = changed.columns(line);
      for (int x = 0; x < after.width; ++x) {
        if (old_row[std::size_t(x)] == new_row[std::size_t(x)]) continue;
        EXPECT_TRUE(changed.contains(line) && columns.first <= x && x < columns.end)
            << c.name << ": line " << line << " dot " << x << " differs but is not marked";
        break;
      }
    }
  }
}

TEST(ChangedRows, FramesNobodyAsksAboutFoldIntoTheNextOneAsked) {
  hw::Machine machine;
  machine.set_video_mode(0x13);
  (void)hw::Frame(0, 0, machine.vga().latch(), machine.vga()).changed_rows();
  machine.vga_frame().write(0, 1);
  // Frame 1 goes by unasked; frame 2 still reports what was written before it.
  machine.vga_frame().write(199 * 320, 1);
  EXPECT_EQ(describe(hw::Frame(2, 0, machine.vga().latch(), machine.vga()).changed_rows()), describe(dots({{0, 2, 0, 4}, {398, 2, 0, 4}})));
  EXPECT_TRUE(hw::Frame(3, 0, machine.vga().latch(), machine.vga()).changed_rows().empty());
}

}  // namespace changed_rows
