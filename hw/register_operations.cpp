// SPDX-License-Identifier: GPL-3.0-or-later
// The operations the programs make on the VGA's registers themselves, by IN and OUT on their
// ports, without the BIOS.
#include "hw/machine.h"

namespace hw {

void Machine::wait_retrace() {
  // While a retrace is under way wait for its end, then wait for the next one to begin.
  poll_port(kInputStatus1, kInputStatusVerticalRetrace, 0);
  poll_port(kInputStatus1, kInputStatusVerticalRetrace, kInputStatusVerticalRetrace);
}

void Machine::write_dac(u8 first, std::span<const u8> bytes) {
  out(kDacWriteIndex, first);
  for (const u8 b : bytes) out(kDacData, b);
}

void Machine::set_start_address(u16 address) {
  // Both halves go in with interrupts off, each as one 16-bit OUT: index low, data high.
  disable_interrupts();
  out16(kCrtcIndex, static_cast<u16>((address & 0xFF00) | kCrtcStartAddressHigh));
  out16(kCrtcIndex, static_cast<u16>(((address & 0x00FF) << 8) | kCrtcStartAddressLow));
  enable_interrupts();
}

void Machine::set_line_compare(u16 line) {
  wait_retrace();
  out(kCrtcIndex, kCrtcLineCompare);
  out(kCrtcData, static_cast<u8>(line));
  out(kCrtcIndex, kCrtcOverflow);
  u8 overflow = in(kCrtcData);
  overflow = static_cast<u8>((overflow & ~kLineCompareBit8) | ((line & 0x100) ? kLineCompareBit8 : 0));
  out(kCrtcData, overflow);
  out(kCrtcIndex, kCrtcMaximumScanLine);
  const u8 max_scan = static_cast<u8>(in(kCrtcData) & ~kLineCompareBit9);
  out(kCrtcData, max_scan);
}

}  // namespace hw
