// SPDX-License-Identifier: GPL-3.0-or-later
// The size the screen is shown at when nothing else decides it: the window's first size and
// the pictures' size at scale 1. 960 x 720 is 4:3 and keeps every dot of both screens the VGA
// draws: mode 13h's 320 pixels become exactly three columns each, text mode's 720 dots one or
// two columns.
#pragma once

#include "hw/vga/geometry.h"

namespace host {

inline constexpr int kScreenBaseWidth = 960;
inline constexpr int kScreenBaseHeight = 720;
// The smallest the screen is shown at: 4:3, mode 13h's pixels one column each.
inline constexpr int kScreenSmallestWidth = hw::kGraphicsImageWidth;
inline constexpr int kScreenSmallestHeight = kScreenSmallestWidth * 3 / 4;

}  // namespace host
