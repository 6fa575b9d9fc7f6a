// SPDX-License-Identifier: GPL-3.0-or-later
#include "hw/vga/adapter.h"

#include <algorithm>

namespace hw {
namespace {

// CRTC register values the BIOS programs for each mode (colour addressing). Both keep the
// write protection of registers 00h-07h on, line compare at 3FFh (no split) and the start
// address at 0.
constexpr std::array<u8, kCrtcRegisterCount> kCrtcMode13{
    0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::array<u8, kCrtcRegisterCount> kCrtcMode3{
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};

std::array<u8, 768> make_mode13_palette() {
  std::array<u8, 768> p{};
  auto set = [&](int i, int r, int g, int b) {
    p[i * 3] = static_cast<u8>(r);
    p[i * 3 + 1] = static_cast<u8>(g);
    p[i * 3 + 2] = static_cast<u8>(b);
  };
  // 0..15: the sixteen CGA colours.
  for (int i = 0; i < 16; ++i) {
    const int hi = (i & 8) ? 0x15 : 0;
    int r = ((i & 4) ? 0x2A : 0) + hi, g = ((i & 2) ? 0x2A : 0) + hi, b = ((i & 1) ? 0x2A : 0) + hi;
    if (i == 6) g = 0x15;  // brown, not dark yellow
    set(i, r, g, b);
  }
  // 16..31: a grey ramp.
  constexpr int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) set(16 + i, greys[i], greys[i], greys[i]);
  // 32..247: nine blocks of 24 hues (three intensities, each at three saturations). Each hue
  // cycle runs blue, magenta, red, yellow, green, cyan through five component levels.
  constexpr int levels[9][5] = {{0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  constexpr int cycle[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
                                {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                                {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
                                {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  for (int block = 0; block < 9; ++block) {
    for (int h = 0; h < 24; ++h) {
      const int* l = levels[block];
      set(32 + block * 24 + h, l[cycle[h][0]], l[cycle[h][1]], l[cycle[h][2]]);
    }
  }
  // 248..255 stay black.
  return p;
}

std::array<u8, 768> make_mode3_palette() {
  // Entries 0..63 hold the EGA's 64 colours (bits 5..0 = r g b R G B, the capitals worth 2/3
  // of full scale and the small letters 1/3); the attribute palette picks sixteen of them.
  std::array<u8, 768> p{};
  for (int i = 0; i < 64; ++i) {
    const int r = ((i & 4) ? 0x2A : 0) + ((i & 32) ? 0x15 : 0);
    const int g = ((i & 2) ? 0x2A : 0) + ((i & 16) ? 0x15 : 0);
    const int b = ((i & 1) ? 0x2A : 0) + ((i & 8) ? 0x15 : 0);
    p[i * 3] = static_cast<u8>(r);
    p[i * 3 + 1] = static_cast<u8>(g);
    p[i * 3 + 2] = static_cast<u8>(b);
  }
  return p;
}

}  // namespace

const std::array<u8, 768>& default_dac_mode13() {
  static const std::array<u8, 768> palette = make_mode13_palette();
  return palette;
}

const std::array<u8, 768>& default_dac_mode3() {
  static const std::array<u8, 768> palette = make_mode3_palette();
  return palette;
}

const std::array<u8, 16>& text_attribute_palette() {
  static const std::array<u8, 16> palette{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                          0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  return palette;
}

VgaAdapter::VgaAdapter() : display_memory_(kDisplayMemoryBytes, 0), text_memory_(kTextMemoryBytes, 0) {}

void VgaAdapter::set_mode(u8 mode) {
  mode_ = mode;
  changes_.display_written().mark_all();
  changes_.text_written().mark_all();
  if (mode == kModeGraphics320x200) {
    crtc_.load(kCrtcMode13);
    std::fill(display_memory_.begin(), display_memory_.end(), u8{0});
    dac_.state().colours = default_dac_mode13();
  } else {
    crtc_.load(kCrtcMode3);
    for (std::size_t i = 0; i + 1 < text_memory_.size(); i += 2) {
      text_memory_[i] = 0x20;
      text_memory_[i + 1] = 0x07;
    }
    dac_.state().colours = default_dac_mode3();
  }
  dac_.state().pel_mask = 0xFF;
  crtc_.state().index = 0;
}

u8 VgaAdapter::input_status(u64 t_ns, const MachineProfile& profile) const {
  // Position of the beam: dots since the machine started, within the 449 x 800 dot frame.
  const u64 dot = (t_ns / 1'000'000'000u) * profile.dot_clock_hz +
                  ((t_ns % 1'000'000'000u) * profile.dot_clock_hz) / 1'000'000'000u;
  const u64 frame_dots = u64{profile.dots_per_line} * profile.lines_per_frame;
  const u64 in_frame = dot % frame_dots;
  const u64 line = in_frame / profile.dots_per_line;
  const u64 dot_in_line = in_frame % profile.dots_per_line;
  u8 status = 0;
  if (line >= profile.vertical_retrace_start_line &&
      line < profile.vertical_retrace_start_line + profile.vertical_retrace_lines) {
    status |= kInputStatusVerticalRetrace;
  }
  if (line >= profile.visible_lines || dot_in_line >= profile.visible_dots_per_line) {
    status |= kInputStatusDisplayDisabled;
  }
  return status;
}

DisplayLatch VgaAdapter::latch() const {
  return DisplayLatch{mode_, crtc_.start_address(), crtc_.line_compare()};
}

}  // namespace hw
