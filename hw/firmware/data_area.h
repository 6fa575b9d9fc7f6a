// SPDX-License-Identifier: GPL-3.0-or-later
// Addresses in the BIOS data area (segment 0040h) that the BIOS services here keep, and the
// bits of its flag bytes.
#pragma once

#include "hw/types.h"

namespace hw::bda {

inline constexpr u16 kSegment = 0x0040;
inline constexpr u16 kShiftFlags = 0x0017;         // right shift, left shift, ctrl, alt, locks
inline constexpr u16 kShiftFlags2 = 0x0018;        // keys held: left ctrl/alt, sys req, pause...
inline constexpr u16 kKeyboardHead = 0x001A;       // offset of the oldest key
inline constexpr u16 kKeyboardTail = 0x001C;       // offset where the next key goes
inline constexpr u16 kKeyboardBuffer = 0x001E;     // 16 words; one stays free, so 15 keys fit
inline constexpr u16 kKeyboardBufferEnd = 0x003E;
inline constexpr u16 kVideoMode = 0x0049;
inline constexpr u16 kScreenColumns = 0x004A;
inline constexpr u16 kCursorColumn = 0x0050;       // page 0
inline constexpr u16 kCursorRow = 0x0051;
inline constexpr u16 kCursorShape = 0x0060;
inline constexpr u16 kActivePage = 0x0062;
inline constexpr u16 kCrtcPort = 0x0063;
inline constexpr u16 kBufferStart = 0x0080;        // keyboard buffer bounds
inline constexpr u16 kBufferEndPointer = 0x0082;
inline constexpr u16 kScreenRowsMinusOne = 0x0084;
inline constexpr u16 kVideoControl = 0x0087;      // EGA/VGA flags; bit 0 turns cursor emulation off
inline constexpr u16 kKeyboardStatus3 = 0x0096;    // bit 1: last byte was the E0h prefix

// Shift flag bits at 0040:0017.
inline constexpr u8 kRightShift = 1u << 0;
inline constexpr u8 kLeftShift = 1u << 1;
inline constexpr u8 kCtrlDown = 1u << 2;
inline constexpr u8 kAltDown = 1u << 3;
inline constexpr u8 kScrollLockOn = 1u << 4;
inline constexpr u8 kNumLockOn = 1u << 5;
inline constexpr u8 kCapsLockOn = 1u << 6;
inline constexpr u8 kInsertOn = 1u << 7;
// At 0040:0018.
inline constexpr u8 kLeftCtrlDown = 1u << 0;
inline constexpr u8 kLeftAltDown = 1u << 1;
inline constexpr u8 kScrollLockDown = 1u << 4;
inline constexpr u8 kNumLockDown = 1u << 5;
inline constexpr u8 kCapsLockDown = 1u << 6;
inline constexpr u8 kInsertDown = 1u << 7;
// At 0040:0087.
inline constexpr u8 kCursorEmulationOff = 1u << 0;
// At 0040:0096.
inline constexpr u8 kLastWasE0 = 1u << 1;

}  // namespace hw::bda
