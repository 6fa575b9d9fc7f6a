// What the monitor shows of one frame, as DAC indices, for windows and pictures alike.
#pragma once

#include <array>
#include <vector>

#include "hw/machine.h"

namespace host {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 400;

// 640 x 400 DAC indices. Mode 13h: each of the 400 scan lines with its 320 pixels doubled.
// Mode 3: 80 x 25 cells of 8 x 16 pixels in the attribute's colours through the attribute
// palette, blinking characters and the cursor as the frame number makes them.
void render_screen(const hw::Frame& frame, const std::vector<hw::u8>& screen, std::vector<hw::u8>& indices);

// The DAC's 6-bit components as 8-bit colours (v * 255 / 63).
std::array<hw::u8, 768> dac_to_rgb(const std::array<hw::u8, 768>& dac);

}  // namespace host
