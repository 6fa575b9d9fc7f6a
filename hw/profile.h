// SPDX-License-Identifier: GPL-3.0-or-later
// The machine profile: what each operation of the emulated PC costs in virtual time.
//
// Time passes only inside hw/ operations, each charging one of these constants. The defaults
// describe a PC of the early 1990s with a 16-bit ISA VGA card and were chosen so that:
//  - the display runs at 70.086 Hz: 449 lines of 800 dots at 25.175 MHz (31.778 us a line);
//  - the roster's names rise about 69 rows a second: its frame copies 51,200 bytes to display
//    memory (0.26 us each, the speed of an ISA card with wait states: 13.3 ms) and moves
//    18,560 bytes of ordinary memory (0.03 us each: 0.56 ms), plus its flashes' 5 ms delays;
//  - a 64-step palette fade takes about a third of a second: the VGA BIOS loads the DAC for
//    INT 10h 1012h/1017h entry by entry at 20 us an entry, 5.1 ms for 256 entries.
#pragma once

#include "hw/types.h"
#include "hw/vga/geometry.h"

namespace hw {

struct MachineProfile {
  // Display timing of the VGA's 400-line modes (mode 13h double-scans its 200 rows; mode 3
  // shows 400 lines of 16-line characters): 25.175 MHz dot clock, 800 dots a line.
  u64 dot_clock_hz = 25'175'000;
  u32 dots_per_line = 800;
  u32 visible_dots_per_line = 640;
  u32 lines_per_frame = 449;
  u32 visible_lines = kScreenImageHeight;
  u32 vertical_retrace_start_line = 412;  // CRTC 10h in the 400-line modes
  u32 vertical_retrace_lines = 2;         // ends at line 414 (CRTC 11h)

  // An IN or OUT on the ISA bus, including the instruction around it.
  u64 port_access_ns = 1'000;
  // One byte written to or read from display memory (A000h or B800h windows).
  u64 display_byte_ns = 260;
  // One byte moved by the run-time's block move in ordinary memory.
  u64 memory_byte_ns = 30;
  // Entry and exit of a BIOS or DOS service (INT, register set-up, IRET).
  u64 bios_call_ns = 10'000;
  u64 dos_call_ns = 20'000;
  // The VGA BIOS's DAC block functions (1012h, 1017h), per entry.
  u64 bios_dac_entry_ns = 20'000;
  // DOS teletype output, per character (INT 21h 09h writes through the BIOS).
  u64 dos_char_ns = 50'000;

  // The keyboard sends one byte in an 11-bit serial frame at about 10 kHz.
  u64 keyboard_byte_transfer_ns = 1'000'000;
  // Typematic repeat as a PC keyboard powers up: first repeat after 500 ms, then 10.9 a
  // second (one every 91.74 ms).
  u64 typematic_delay_ns = 500'000'000;
  u64 typematic_period_ns = 91'743'119;

  // The DOS time of day when the machine starts, in hundredths of a second since midnight.
  u32 clock_start_hundredths = 12u * 3600u * 100u;
};

}  // namespace hw
