// SPDX-License-Identifier: GPL-3.0-or-later
// The VGA's two modes here and their geometry: the memories behind them, mode 13h's picture in
// display memory, and the picture each mode shows on the monitor.
#pragma once

#include <cstddef>

#include "hw/types.h"

namespace hw {

inline constexpr u8 kModeText80x25 = 0x03;
inline constexpr u8 kModeGraphics320x200 = 0x13;

inline constexpr std::size_t kDisplayMemoryBytes = 256 * 1024;
inline constexpr std::size_t kTextMemoryBytes = 32 * 1024;
// The screen as the monitor shows it, in each mode: dots per scan line and scan lines.
inline constexpr int kGraphicsImageWidth = 320;  // mode 13h: each pixel two dots wide on the monitor
inline constexpr int kTextImageWidth = 720;      // mode 3: 80 cells of 9 dots
inline constexpr int kScreenImageHeight = 400;

// vga_frame, mode 13h's picture in memory: a row of kGraphicsImageWidth pixels for each of
// its 200 rows, one byte a pixel; each row shows on two scan lines.
inline constexpr int kFrameRows = 200;
inline constexpr std::size_t kFrameBytes = std::size_t{kGraphicsImageWidth} * kFrameRows;  // 64,000
inline constexpr std::size_t kTextScreenBytes = 4'000;   // 80 x 25 x 2
// Mode 13h's screen dump: every scan line's pixels.
inline constexpr std::size_t kScanOutBytes = std::size_t{kScreenImageHeight} * kGraphicsImageWidth;  // 128,000
// Text mode's cells.
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextCellWidth = 9;
inline constexpr int kTextCellHeight = 16;

}  // namespace hw
