// SPDX-License-Identifier: GPL-3.0-or-later
#include "hw/vga/crtc.h"

namespace hw {

void Crtc::write_port(u16 port, u8 value) {
  if (port == kCrtcIndex) {
    state_.index = value;
    return;
  }
  if (port != kCrtcData || state_.index >= kCrtcRegisterCount) return;
  const bool protected_ = (state_.registers[kCrtcVerticalRetraceEnd] & kCrtcWriteProtect) != 0;
  if (protected_ && state_.index <= kCrtcOverflow) {
    if (state_.index == kCrtcOverflow) {
      u8& overflow = state_.registers[kCrtcOverflow];
      overflow = static_cast<u8>((overflow & ~kLineCompareBit8) | (value & kLineCompareBit8));
    }
    return;
  }
  state_.registers[state_.index] = value;
}

u8 Crtc::read_port(u16 port) const {
  if (port == kCrtcIndex) return state_.index;
  if (port == kCrtcData && state_.index < kCrtcRegisterCount) return state_.registers[state_.index];
  return 0xFF;
}

u16 Crtc::start_address() const {
  return static_cast<u16>((state_.registers[kCrtcStartAddressHigh] << 8) |
                          state_.registers[kCrtcStartAddressLow]);
}

u16 Crtc::line_compare() const {
  u16 line = state_.registers[kCrtcLineCompare];
  if (state_.registers[kCrtcOverflow] & kLineCompareBit8) line |= 0x100;
  if (state_.registers[kCrtcMaximumScanLine] & kLineCompareBit9) line |= 0x200;
  return line;
}

u16 Crtc::cursor_location() const {
  return static_cast<u16>((state_.registers[kCrtcCursorLocationHigh] << 8) |
                          state_.registers[kCrtcCursorLocationLow]);
}

u8 Crtc::scan_lines_per_row() const {
  return static_cast<u8>((state_.registers[kCrtcMaximumScanLine] & 0x1F) + 1);
}

}  // namespace hw
