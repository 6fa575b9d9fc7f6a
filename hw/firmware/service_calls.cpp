// SPDX-License-Identifier: GPL-3.0-or-later
// The BIOS and DOS services as the programs call them, each through its INT with the
// registers set as the call wants them, and what the BIOS keeps in its data area, read as a
// host or a dump wants it.
#include "hw/firmware/data_area.h"
#include "hw/firmware/key_buffer.h"
#include "hw/firmware/services.h"
#include "hw/machine.h"

namespace hw {

void Machine::set_video_mode(u8 mode) {
  Registers r;
  r.set_ah(video_function::kSetMode);
  r.set_al(mode);
  software_interrupt(kVideoInterrupt, r);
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

std::vector<u16> Machine::bios_keys() const { return bios_key_buffer::keys(*this); }

u8 Machine::shift_flags() const { return peek(bda::kSegment, bda::kShiftFlags); }
u8 Machine::cursor_row() const { return peek(bda::kSegment, bda::kCursorRow); }
u8 Machine::cursor_col() const { return peek(bda::kSegment, bda::kCursorColumn); }

}  // namespace hw
