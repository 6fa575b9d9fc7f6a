// SPDX-License-Identifier: GPL-3.0-or-later
// The display registers the VGA latches at the start of vertical retrace: what a frame shows
// is decided by the mode and these values as they stood at that moment.
#pragma once

#include "hw/types.h"
#include "hw/vga/geometry.h"

namespace hw {

// What the screen showed at one start of vertical retrace.
struct DisplayLatch {
  u8 mode = kModeText80x25;
  u16 start_address = 0;
  u16 line_compare = 0x3FF;
};

}  // namespace hw
