// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware and DOS services of the emulated PC, placed at their addresses and entered in
// the interrupt vector table by `install_bios` and `install_dos`, with the function numbers
// their callers put in AH (and AL).
#pragma once

#include "hw/cpu.h"

namespace hw {

class Machine;

// Where the handlers of the BIOS and DOS lie.
inline constexpr FarPointer kBiosKeyboardHandlerAddress{0xE987, 0xF000};  // INT 9
inline constexpr FarPointer kBiosVideoServiceAddress{0xF065, 0xF000};     // INT 10h
inline constexpr FarPointer kBiosKeyboardServiceAddress{0xE82E, 0xF000};  // INT 16h
inline constexpr FarPointer kDosServiceAddress{0x40F8, 0x0070};           // INT 21h

// INT 10h, AH: the VGA BIOS.
namespace video_function {
inline constexpr u8 kSetMode = 0x00;
inline constexpr u8 kSetCursorShape = 0x01;
inline constexpr u8 kSetCursorPosition = 0x02;
inline constexpr u8 kGetCursorPosition = 0x03;
inline constexpr u8 kScrollUp = 0x06;
inline constexpr u8 kTeletype = 0x0E;
inline constexpr u8 kGetMode = 0x0F;
inline constexpr u8 kPalette = 0x10;  // AL picks the palette function:
inline constexpr u8 kSetDacBlock = 0x12;
inline constexpr u8 kReadDacBlock = 0x17;
}  // namespace video_function

// INT 16h, AH: the BIOS keyboard service.
namespace keyboard_function {
inline constexpr u8 kReadKey = 0x00;
inline constexpr u8 kCheckKey = 0x01;
inline constexpr u8 kGetShiftFlags = 0x02;
inline constexpr u8 kReadEnhancedKey = 0x10;
inline constexpr u8 kCheckEnhancedKey = 0x11;
}  // namespace keyboard_function

// INT 21h, AH: DOS.
namespace dos_function {
inline constexpr u8 kWriteCharacter = 0x02;
inline constexpr u8 kWriteString = 0x09;
inline constexpr u8 kGetTime = 0x2C;
inline constexpr u8 kExit = 0x4C;
}  // namespace dos_function

void install_bios(Machine& machine);
void install_dos(Machine& machine);

// INT 10h, INT 16h, INT 9 and INT 21h as native handlers (also reached through the vectors).
void bios_video_service(Machine& machine, Registers& registers);
void bios_keyboard_service(Machine& machine, Registers& registers);
void bios_keyboard_interrupt(Machine& machine, Registers& registers);
void dos_service(Machine& machine, Registers& registers);

// The VGA BIOS's own routines, which DOS calls for console output without a further INT.
// The teletype (INT 10h AH=0Eh) writes one character at the cursor in text mode.
void bios_teletype(Machine& machine, u8 ch);
// INT 10h AH=02h: the cursor position in the BIOS data area and the CRTC.
void bios_set_cursor(Machine& machine, u8 row, u8 col);

}  // namespace hw
