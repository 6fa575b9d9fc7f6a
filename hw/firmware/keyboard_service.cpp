// SPDX-License-Identifier: GPL-3.0-or-later
// The BIOS keyboard: the INT 9 handler behind IRQ1 and the INT 16h service.
//
// INT 9 reads one scan code set 1 byte from port 60h, keeps the shift flags at 0040:0017 and
// 0040:0018, turns make codes into key codes (scan code in the high byte, character in the
// low byte) and stores them in the 16-word buffer at 0040:001E, whose head (oldest key) and
// tail (next free word) are at 0040:001A and 0040:001C. One word always stays free, so the
// buffer holds 15 keys; a key that finds it full is dropped. E0h marks the next byte as an
// extended key (0040:0096 bit 1). Then it acknowledges the byte on port 61h and ends the
// interrupt at the PIC.
//
// INT 16h AH=00h waits for and removes the oldest key; AH=01h reports it with ZF clear, or ZF
// set when the buffer is empty, and leaves it there.
#include <array>
#include <utility>

#include "hw/firmware/data_area.h"
#include "hw/firmware/key_buffer.h"
#include "hw/firmware/services.h"
#include "hw/machine.h"

namespace hw {

static_assert(kKeyboardInterrupt == kIrqVectorBase + kIrqKeyboard);

namespace {

struct KeyCodes {
  u16 normal, shifted, ctrl, alt;
};

using KeyTable = std::array<KeyCodes, 0x59>;  // indexed by make code

// A key whose normal and shifted codes are its scan code with a character.
constexpr void set_key(KeyTable& t, KeyCode key, u8 normal, u8 shifted, u16 ctrl, u16 alt) {
  const u8 scan = key.make;
  t[scan] = {static_cast<u16>(normal ? (scan << 8) | normal : 0),
             static_cast<u16>(shifted ? (scan << 8) | shifted : 0), ctrl, alt};
}

// Escape, the top row of digits, backspace and tab.
constexpr void set_top_row_keys(KeyTable& t) {
  set_key(t, keys::kEscape, 0x1B, 0x1B, 0x011B, 0x0100);
  struct TopRowKey {
    KeyCode key;
    char normal, shifted;
    u16 ctrl;
  };
  constexpr TopRowKey top_row[] = {
      {keys::k1, '1', '!', 0},      {keys::k2, '2', '@', 0x0300},  // Ctrl+2 gives NUL
      {keys::k3, '3', '#', 0},      {keys::k4, '4', '$', 0},
      {keys::k5, '5', '%', 0},      {keys::k6, '6', '^', 0x071E},  // Ctrl+6 gives RS
      {keys::k7, '7', '&', 0},      {keys::k8, '8', '*', 0},
      {keys::k9, '9', '(', 0},      {keys::k0, '0', ')', 0},
      {keys::kMinus, '-', '_', 0x0C1F},  // Ctrl+- gives US
      {keys::kEquals, '=', '+', 0},
  };
  // Alt with the top row gives 78h..83h in the scan code byte.
  u16 alt_code = 0x7800;
  for (const TopRowKey& key : top_row) {
    set_key(t, key.key, static_cast<u8>(key.normal), static_cast<u8>(key.shifted), key.ctrl, alt_code);
    alt_code = static_cast<u16>(alt_code + 0x0100);
  }
  set_key(t, keys::kBackspace, 0x08, 0x08, 0x0E7F, 0x0E00);
  set_key(t, keys::kTab, 0x09, 0x00, 0x9400, 0xA500);
  t[keys::kTab.make].shifted = 0x0F00;
}

// The letters, the punctuation keys, Enter and the space bar.
constexpr void set_typing_keys(KeyTable& t) {
  constexpr std::pair<KeyCode, char> letters[] = {
      {keys::kQ, 'q'}, {keys::kW, 'w'}, {keys::kE, 'e'}, {keys::kR, 'r'}, {keys::kT, 't'}, {keys::kY, 'y'},
      {keys::kU, 'u'}, {keys::kI, 'i'}, {keys::kO, 'o'}, {keys::kP, 'p'}, {keys::kA, 'a'}, {keys::kS, 's'},
      {keys::kD, 'd'}, {keys::kF, 'f'}, {keys::kG, 'g'}, {keys::kH, 'h'}, {keys::kJ, 'j'}, {keys::kK, 'k'},
      {keys::kL, 'l'}, {keys::kZ, 'z'}, {keys::kX, 'x'}, {keys::kC, 'c'}, {keys::kV, 'v'}, {keys::kB, 'b'},
      {keys::kN, 'n'}, {keys::kM, 'm'},
  };
  // Letters: Ctrl gives the control character 01h..1Ah, Alt the scan code alone.
  for (const auto& [key, letter] : letters) {
    const u8 c = static_cast<u8>(letter);
    set_key(t, key, c, static_cast<u8>(c - 32), static_cast<u16>((key.make << 8) | (c - 96)),
            static_cast<u16>(key.make << 8));
  }
  set_key(t, keys::kLeftBracket, '[', '{', 0x1A1B, 0x1A00);
  set_key(t, keys::kRightBracket, ']', '}', 0x1B1D, 0x1B00);
  set_key(t, keys::kEnter, 0x0D, 0x0D, 0x1C0A, 0x1C00);
  set_key(t, keys::kSemicolon, ';', ':', 0, 0x2700);
  set_key(t, keys::kApostrophe, '\'', '"', 0, 0x2800);
  set_key(t, keys::kBackquote, '`', '~', 0, 0x2900);
  set_key(t, keys::kBackslash, '\\', '|', 0x2B1C, 0x2B00);
  set_key(t, keys::kComma, ',', '<', 0, 0x3300);
  set_key(t, keys::kPeriod, '.', '>', 0, 0x3400);
  set_key(t, keys::kSlash, '/', '?', 0, 0x3500);
  set_key(t, keys::kKeypadStar, '*', '*', 0x9600, 0x3700);
  set_key(t, keys::kSpace, ' ', ' ', 0x3920, 0x3920);
}

// F1..F12.
constexpr void set_function_keys(KeyTable& t) {
  // F1..F10: 3Bh..44h alone, shifted 54h..5Dh, with Ctrl 5Eh..67h, with Alt 68h..71h.
  constexpr KeyCode function_keys[] = {keys::kF1, keys::kF2, keys::kF3, keys::kF4, keys::kF5,
                                       keys::kF6, keys::kF7, keys::kF8, keys::kF9, keys::kF10};
  for (int i = 0; i < 10; ++i) {
    const u8 scan = function_keys[i].make;
    t[scan] = {static_cast<u16>(scan << 8), static_cast<u16>((0x54 + i) << 8), static_cast<u16>((0x5E + i) << 8),
               static_cast<u16>((0x68 + i) << 8)};
  }
  t[keys::kF11.make] = {0x8500, 0x8700, 0x8900, 0x8B00};
  t[keys::kF12.make] = {0x8600, 0x8800, 0x8A00, 0x8C00};
}

// The keypad: without Num Lock the cursor keys (character 0), with it (or with Shift) the
// digits; minus and plus are always themselves. Ctrl gives each key a code of its own, Alt
// gives minus and plus their scan code alone (Alt with the digits types a character by its
// number, which this BIOS leaves out).
constexpr void set_keypad_keys(KeyTable& t) {
  struct KeypadKey {
    KeyCode key;
    char digit;
    u16 ctrl, alt;
  };
  constexpr KeypadKey keypad[] = {
      {keys::kKeypad7, '7', 0x7700, 0},      {keys::kKeypad8, '8', 0x8D00, 0}, {keys::kKeypad9, '9', 0x8400, 0},
      {keys::kKeypadMinus, '-', 0x8E00, 0x4A00}, {keys::kKeypad4, '4', 0x7300, 0}, {keys::kKeypad5, '5', 0x8F00, 0},
      {keys::kKeypad6, '6', 0x7400, 0},      {keys::kKeypadPlus, '+', 0x9000, 0x4E00}, {keys::kKeypad1, '1', 0x7500, 0},
      {keys::kKeypad2, '2', 0x9100, 0},      {keys::kKeypad3, '3', 0x7600, 0}, {keys::kKeypad0, '0', 0x9200, 0},
      {keys::kKeypadDot, '.', 0x9300, 0},
  };
  for (const KeypadKey& key : keypad) {
    const u8 scan = key.key.make;
    const u8 digit = static_cast<u8>(key.digit);
    const bool sign = digit == '-' || digit == '+';
    t[scan] = {static_cast<u16>(sign ? (scan << 8) | digit : scan << 8), static_cast<u16>((scan << 8) | digit),
               key.ctrl, key.alt};
  }
}

// Key codes for the 83-key layout plus F11/F12, indexed by make code. 0 means no key code.
// The Ctrl and Alt codes of the keypad and of F11/F12 are those of the enhanced keyboard's
// BIOS.
constexpr KeyTable kKeyCodes = [] {
  KeyTable t{};
  set_top_row_keys(t);
  set_typing_keys(t);
  set_function_keys(t);
  set_keypad_keys(t);
  return t;
}();

bool is_letter_key(u8 scan) {
  return (scan >= keys::kQ.make && scan <= keys::kP.make) || (scan >= keys::kA.make && scan <= keys::kL.make) ||
         (scan >= keys::kZ.make && scan <= keys::kM.make);
}

// The keypad keys that Num Lock turns into digits.
bool is_keypad_digit_key(u8 scan) {
  return scan >= keys::kKeypad7.make && scan <= keys::kKeypadDot.make && scan != keys::kKeypadMinus.make &&
         scan != keys::kKeypadPlus.make;
}

void set_flag(Machine& machine, u16 at, u8 bit, bool on) {
  const u8 v = machine.peek(bda::kSegment, at);
  machine.poke(bda::kSegment, at, static_cast<u8>(on ? (v | bit) : (v & ~bit)));
}

// Keeps the shift and lock flags for a modifier key's make or break code. Returns false for
// any other key.
bool update_shift_flags(Machine& machine, u8 scan, bool make, bool extended) {
  const u8 flags = machine.peek(bda::kSegment, bda::kShiftFlags);
  const u8 flags2 = machine.peek(bda::kSegment, bda::kShiftFlags2);
  switch (scan) {
    case keys::kLeftShift.make:
    case keys::kRightShift.make:
      // E0 2A / E0 36 are the fake shifts some keyboards wrap extended keys in.
      if (extended) return true;
      set_flag(machine, bda::kShiftFlags, scan == keys::kLeftShift.make ? bda::kLeftShift : bda::kRightShift, make);
      return true;
    case keys::kLeftCtrl.make:  // and right Ctrl, extended
      if (!extended) set_flag(machine, bda::kShiftFlags2, bda::kLeftCtrlDown, make);
      set_flag(machine, bda::kShiftFlags, bda::kCtrlDown, make || (flags2 & bda::kLeftCtrlDown && extended));
      return true;
    case keys::kLeftAlt.make:  // and right Alt, extended
      if (!extended) set_flag(machine, bda::kShiftFlags2, bda::kLeftAltDown, make);
      set_flag(machine, bda::kShiftFlags, bda::kAltDown, make || (flags2 & bda::kLeftAltDown && extended));
      return true;
    case keys::kCapsLock.make:
    case keys::kNumLock.make:
    case keys::kScrollLock.make: {
      const bool caps = scan == keys::kCapsLock.make;
      const bool num = scan == keys::kNumLock.make;
      const u8 held = caps ? bda::kCapsLockDown : num ? bda::kNumLockDown : bda::kScrollLockDown;
      const u8 lock = caps ? bda::kCapsLockOn : num ? bda::kNumLockOn : bda::kScrollLockOn;
      if (make && !(flags2 & held)) machine.poke(bda::kSegment, bda::kShiftFlags, static_cast<u8>(flags ^ lock));
      set_flag(machine, bda::kShiftFlags2, held, make);
      return true;
    }
    default:
      return false;
  }
}

// The key code a make code gives with the shift flags as they stand; 0 for none. Insert also
// toggles the insert flag.
u16 key_code_for(Machine& machine, u8 scan, bool extended) {
  const u8 flags = machine.peek(bda::kSegment, bda::kShiftFlags);
  const bool shift = (flags & (bda::kLeftShift | bda::kRightShift)) != 0;
  const auto toggle_insert = [&] {
    machine.poke(bda::kSegment, bda::kShiftFlags, static_cast<u8>(flags ^ bda::kInsertOn));
  };
  if (extended) {
    // Grey keys: the cursor block, keypad Enter and slash.
    if (scan == keys::kInsert.make) toggle_insert();
    if (scan == keys::kKeypadEnter.make) return 0x1C0D;
    if (scan == keys::kKeypadSlash.make) return 0x352F;
    if (scan >= keys::kHome.make && scan <= keys::kDelete.make) return static_cast<u16>(scan << 8);
    return 0;
  }
  const KeyCodes& codes = kKeyCodes[scan];
  if (flags & bda::kAltDown) return codes.alt;
  if (flags & bda::kCtrlDown) return codes.ctrl;
  if (is_keypad_digit_key(scan)) {
    const bool digits = ((flags & bda::kNumLockOn) != 0) != shift;
    if (scan == keys::kKeypad0.make && !digits) toggle_insert();
    return digits ? codes.shifted : codes.normal;
  }
  if (is_letter_key(scan)) return (((flags & bda::kCapsLockOn) != 0) != shift) ? codes.shifted : codes.normal;
  return shift ? codes.shifted : codes.normal;
}

// Turns one scan code byte into flag changes and, for a make code, a stored key.
void process_scan_code(Machine& machine, u8 byte) {
  const u8 status3 = machine.peek(bda::kSegment, bda::kKeyboardStatus3);
  if (byte == kExtendedPrefix) {
    machine.poke(bda::kSegment, bda::kKeyboardStatus3, static_cast<u8>(status3 | bda::kLastWasE0));
    return;
  }
  const bool extended = (status3 & bda::kLastWasE0) != 0;
  machine.poke(bda::kSegment, bda::kKeyboardStatus3, static_cast<u8>(status3 & ~bda::kLastWasE0));
  const bool make = (byte & kBreakBit) == 0;
  const u8 scan = byte & static_cast<u8>(~kBreakBit);
  if (update_shift_flags(machine, scan, make, extended)) return;
  if (!make || scan >= kKeyCodes.size()) return;
  if (const u16 key = key_code_for(machine, scan, extended); key != 0) {
    bios_key_buffer::put(machine, key);  // a full buffer drops the key (the real BIOS beeps)
  }
}

}  // namespace

void bios_keyboard_interrupt(Machine& machine, Registers&) {
  const u8 byte = machine.in(kKeyboardData);
  process_scan_code(machine, byte);
  const u8 port_b = machine.in(kKeyboardControl);
  machine.out(kKeyboardControl, static_cast<u8>(port_b | kKeyboardAcknowledge));
  machine.out(kKeyboardControl, port_b);
  machine.out(kPicCommand, kPicEndOfInterrupt);
}

void bios_keyboard_service(Machine& machine, Registers& r) {
  machine.charge(machine.profile().bios_call_ns);
  switch (r.ah()) {
    case keyboard_function::kReadKey:
    case keyboard_function::kReadEnhancedKey: {
      // The BIOS waits with interrupts enabled, so the keyboard interrupt can fill the buffer.
      const bool was_enabled = machine.interrupts_enabled();
      machine.enable_interrupts();
      while (bios_key_buffer::empty(machine)) machine.idle();
      if (!was_enabled) machine.disable_interrupts();
      r.ax = bios_key_buffer::take(machine);
      break;
    }
    case keyboard_function::kCheckKey:
    case keyboard_function::kCheckEnhancedKey:
      if (bios_key_buffer::empty(machine)) {
        r.zero_flag = true;
      } else {
        r.zero_flag = false;
        r.ax = bios_key_buffer::oldest(machine);
      }
      break;
    case keyboard_function::kGetShiftFlags:
      r.set_al(machine.peek(bda::kSegment, bda::kShiftFlags));
      break;
    default:
      break;
  }
}

}  // namespace hw
