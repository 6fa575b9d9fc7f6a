// SPDX-License-Identifier: GPL-3.0-or-later
// Frames that must not be lost when a frame is left out: a display or a file that shows fewer
// frames a second than the VGA's 70 leaves some out, and a change that the show holds for one
// frame only (a bolt's flash, a lamp's flare) would go with them. The GIF writer and the
// browser page both keep such frames by this rule.
#pragma once

#include <array>

#include "hw/types.h"
#include "hw/vga/adapter.h"

namespace host {

// A screen as shown: indices, the colours they stand for, and when.
struct ShownScreen {
  hw::ScreenImage screen;
  std::array<hw::u8, 768> rgb{};
  hw::u64 t_ns = 0;
};

// Each DAC entry's colour (8-bit components) as one number, so two pixels compare in one step.
std::array<hw::u32, 256> packed_colours(const std::array<hw::u8, 768>& rgb);

// Whether `now` holds a change that lasts one frame: at least 1 in 2,000 of the screen's
// pixels show another colour than in `before`, are back to it in `after`, and show a colour
// that neither `before` nor `after` has near them (within 1/80 of the width and 1/50 of the
// height): a bolt's flash, the lamp's flare, a name's last row, not letters moving past.
bool is_one_frame_change(const ShownScreen& before, const ShownScreen& now, const ShownScreen& after);

}  // namespace host
