// SPDX-License-Identifier: GPL-3.0-or-later
// The operations the programs call, each made as the program made it: the BIOS and DOS
// services through their INT with the registers set as the call wants them, the VGA
// registers through OUTs to their ports.
#include "hw/bios/services.h"
#include "hw/machine.h"

namespace hw {

void Machine::set_video_mode(u8 mode) {
  Registers r;
  r.set_ah(video_function::kSetMode);
  r.set_al(mode);
  software_interrupt(kVideoInterrupt, r);
}

void Machine::wait_retrace() {
  // While a retrace is under way wait for its end, then wait for the next one to begin.
  poll_port(kInputStatus1, kInputStatusVerticalRetrace, 0);
  poll_port(kInputStatus1, kInputStatusVerticalRetrace, kInputStatusVerticalRetrace);
}

void Machine::write_dac(u8 first, std::span<const u8> bytes) {
  out(kDacWriteIndex, first);
  for (const u8 b : bytes) out(kDacData, b);
}

void Machine::set_dac_block(u16 first, u16 count, const Segment& table, u16 table_offset) {
  Registers r;
  r.set_ah(video_function::kPalette);
  r.set_al(video_function::kSetDacBlock);
  r.bx = first;
  r.cx = count;
  r.dx = table_offset;
  r.ds = &table;  // ES:DX in the real call; the table is only read
  software_interrupt(kVideoInterrupt, r);
}

void Machine::read_dac_block(u16 first, u16 count, Segment& table, u16 table_offset) {
  Registers r;
  r.set_ah(video_function::kPalette);
  r.set_al(video_function::kReadDacBlock);
  r.bx = first;
  r.cx = count;
  r.dx = table_offset;
  r.es = &table;
  software_interrupt(kVideoInterrupt, r);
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

void Machine::set_cursor_position(u8 row, u8 col) {
  Registers r;
  r.set_ah(video_function::kSetCursorPosition);
  r.dx = static_cast<u16>((row << 8) | col);  // DH row, DL column; BH 0: page 0
  software_interrupt(kVideoInterrupt, r);
}

bool Machine::key_available() {
  Registers r;
  r.set_ah(keyboard_function::kCheckKey);
  software_interrupt(kKeyboardServiceInterrupt, r);
  return !r.zero_flag;
}

u16 Machine::read_key() {
  Registers r;
  r.set_ah(keyboard_function::kReadKey);
  software_interrupt(kKeyboardServiceInterrupt, r);
  return r.ax;
}

void Machine::print_dollar_text(const Segment& segment, u16 offset) {
  Registers r;
  r.set_ah(dos_function::kWriteString);
  r.ds = &segment;
  r.dx = offset;
  software_interrupt(kDosInterrupt, r);
}

void Machine::exit_to_dos(u8 code) {
  Registers r;
  r.set_ah(dos_function::kExit);
  r.set_al(code);
  software_interrupt(kDosInterrupt, r);
  throw ProgramExit{code};  // DOS does not return from 4Ch
}

}  // namespace hw
