// SPDX-License-Identifier: GPL-3.0-or-later
// VGA CRT controller: index at 3D4h, data at 3D5h (colour addressing).
//
// Owned registers and the bits that matter here:
//  07h Overflow: bit 4 is line compare bit 8 (`kLineCompareBit8`).
//  09h Maximum Scan Line: bit 6 is line compare bit 9 (`kLineCompareBit9`); bits 0-4 are the
//      scan lines per character row minus one (1 in mode 13h: each pixel row shows twice).
//  0Ah Cursor Start: bits 0-4 the first scan line of the cell that the text cursor covers,
//      bit 5 (`kCursorDisable`) hides it.
//  0Bh Cursor End: bits 0-4 its last scan line. A start line after the end line shows no
//      cursor.
//  0Ch/0Dh Start Address High/Low: where the display begins, in the 4-byte units of the
//      chained 256-colour mode (in text mode, in character cells).
//  0Eh/0Fh Cursor Location High/Low (text mode): the cell the cursor stands on.
//  11h Vertical Retrace End: bit 7 protects registers 00h-07h from writes, except the line
//      compare bit of 07h, which the VGA exempts.
//  18h Line Compare: bits 0-7 of the scan line after which the display restarts at address 0.
// A 16-bit OUT to 3D4h writes the index from the low byte and the data from the high byte.
#pragma once

#include <array>

#include "hw/types.h"

namespace hw {

inline constexpr u16 kCrtcIndex = 0x3D4;
inline constexpr u16 kCrtcData = 0x3D5;

inline constexpr u8 kCrtcOverflow = 0x07;
inline constexpr u8 kCrtcMaximumScanLine = 0x09;
inline constexpr u8 kCrtcCursorStart = 0x0A;
inline constexpr u8 kCrtcCursorEnd = 0x0B;
inline constexpr u8 kCrtcStartAddressHigh = 0x0C;
inline constexpr u8 kCrtcStartAddressLow = 0x0D;
inline constexpr u8 kCrtcCursorLocationHigh = 0x0E;
inline constexpr u8 kCrtcCursorLocationLow = 0x0F;
inline constexpr u8 kCrtcVerticalRetraceEnd = 0x11;
inline constexpr u8 kCrtcLineCompare = 0x18;

inline constexpr u8 kLineCompareBit8 = 1u << 4;   // in Overflow
inline constexpr u8 kLineCompareBit9 = 1u << 6;   // in Maximum Scan Line
inline constexpr u8 kCrtcWriteProtect = 1u << 7;  // in Vertical Retrace End
inline constexpr u8 kCursorDisable = 1u << 5;     // in Cursor Start
inline constexpr u8 kCursorScanLineBits = 0x1F;   // in Cursor Start and Cursor End

inline constexpr std::size_t kCrtcRegisterCount = 0x19;

struct CrtcState {
  u8 index = 0;
  std::array<u8, kCrtcRegisterCount> registers{};
};

class Crtc {
 public:
  void write_port(u16 port, u8 value);
  u8 read_port(u16 port) const;
  void load(const std::array<u8, kCrtcRegisterCount>& registers) { state_.registers = registers; }

  u16 start_address() const;
  u16 line_compare() const;  // 0..1023
  u16 cursor_location() const;
  u8 scan_lines_per_row() const;  // Maximum Scan Line bits 0-4, plus one

  CrtcState& state() { return state_; }
  const CrtcState& state() const { return state_; }

 private:
  CrtcState state_;
};

}  // namespace hw
