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

#include "hw/bios/data_area.h"
#include "hw/bios/services.h"
#include "hw/machine.h"

namespace hw {
namespace {

struct KeyCodes {
  u16 normal, shifted, ctrl, alt;
};

// Key codes for the 83-key layout plus F11/F12, indexed by make code. 0 means no key code.
constexpr std::array<KeyCodes, 0x59> kKeyCodes = [] {
  std::array<KeyCodes, 0x59> t{};
  auto k = [&](u8 scan, u8 normal, u8 shifted, u16 ctrl, u16 alt) {
    t[scan] = {static_cast<u16>(normal ? (scan << 8) | normal : 0),
               static_cast<u16>(shifted ? (scan << 8) | shifted : 0), ctrl, alt};
  };
  k(0x01, 0x1B, 0x1B, 0x011B, 0x0100);
  const char* digits = "1234567890-=";
  const char* digits_shifted = "!@#$%^&*()_+";
  for (int i = 0; i < 12; ++i) {
    const u8 scan = static_cast<u8>(0x02 + i);
    u16 ctrl = 0;
    if (scan == 0x03) ctrl = 0x0300;   // Ctrl+2 gives NUL
    if (scan == 0x07) ctrl = 0x071E;   // Ctrl+6 gives RS
    if (scan == 0x0C) ctrl = 0x0C1F;   // Ctrl+- gives US
    k(scan, static_cast<u8>(digits[i]), static_cast<u8>(digits_shifted[i]), ctrl,
      static_cast<u16>((0x78 + i) << 8));
  }
  k(0x0E, 0x08, 0x08, 0x0E7F, 0x0E00);
  k(0x0F, 0x09, 0x00, 0x9400, 0xA500);
  t[0x0F].shifted = 0x0F00;
  auto letters = [&](u8 first_scan, const char* row) {
    for (int i = 0; row[i]; ++i) {
      const u8 scan = static_cast<u8>(first_scan + i);
      const u8 c = static_cast<u8>(row[i]);
      k(scan, c, static_cast<u8>(c - 32), static_cast<u16>((scan << 8) | (c - 96)), static_cast<u16>(scan << 8));
    }
  };
  letters(0x10, "qwertyuiop");
  k(0x1A, '[', '{', 0x1A1B, 0x1A00);
  k(0x1B, ']', '}', 0x1B1D, 0x1B00);
  k(0x1C, 0x0D, 0x0D, 0x1C0A, 0x1C00);
  letters(0x1E, "asdfghjkl");
  k(0x27, ';', ':', 0, 0x2700);
  k(0x28, '\'', '"', 0, 0x2800);
  k(0x29, '`', '~', 0, 0x2900);
  k(0x2B, '\\', '|', 0x2B1C, 0x2B00);
  letters(0x2C, "zxcvbnm");
  k(0x33, ',', '<', 0, 0x3300);
  k(0x34, '.', '>', 0, 0x3400);
  k(0x35, '/', '?', 0, 0x3500);
  k(0x37, '*', '*', 0x9600, 0x3700);
  k(0x39, ' ', ' ', 0x3920, 0x3920);
  for (int i = 0; i < 10; ++i) {
    const u8 scan = static_cast<u8>(0x3B + i);
    t[scan] = {static_cast<u16>(scan << 8), static_cast<u16>((0x54 + i) << 8),
               static_cast<u16>((0x5E + i) << 8), static_cast<u16>((0x68 + i) << 8)};
  }
  // Keypad: without Num Lock the cursor keys (character 0), with it the digits.
  const char* pad_digits = "789-456+1230.";
  for (int i = 0; i < 13; ++i) {
    const u8 scan = static_cast<u8>(0x47 + i);
    const u8 digit = static_cast<u8>(pad_digits[i]);
    const bool sign = digit == '-' || digit == '+';
    t[scan] = {static_cast<u16>(sign ? (scan << 8) | digit : scan << 8), static_cast<u16>((scan << 8) | digit),
               0, 0};
  }
  t[0x57] = {0x8500, 0x8700, 0x8900, 0x8B00};
  t[0x58] = {0x8600, 0x8800, 0x8A00, 0x8C00};
  return t;
}();

bool is_letter_scan(u8 scan) {
  return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) || (scan >= 0x2C && scan <= 0x32);
}

bool is_keypad_scan(u8 scan) { return scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E; }

void store_key(Machine& m, u16 key) {
  const u16 start = m.peek_word(bda::kSegment, bda::kBufferStart);
  const u16 end = m.peek_word(bda::kSegment, bda::kBufferEndPointer);
  const u16 head = m.peek_word(bda::kSegment, bda::kKeyboardHead);
  const u16 tail = m.peek_word(bda::kSegment, bda::kKeyboardTail);
  u16 next = static_cast<u16>(tail + 2);
  if (next >= end) next = start;
  if (next == head) return;  // full: the key is dropped (the real BIOS beeps)
  m.poke_word(bda::kSegment, tail, key);
  m.poke_word(bda::kSegment, bda::kKeyboardTail, next);
}

void set_flag(Machine& m, u16 at, u8 bit, bool on) {
  const u8 v = m.peek(bda::kSegment, at);
  m.poke(bda::kSegment, at, static_cast<u8>(on ? (v | bit) : (v & ~bit)));
}

// Turns one scan code byte into flag changes and, for a make code, a stored key.
void process_scan_code(Machine& m, u8 byte) {
  const u8 status3 = m.peek(bda::kSegment, bda::kKeyboardStatus3);
  if (byte == 0xE0) {
    m.poke(bda::kSegment, bda::kKeyboardStatus3, static_cast<u8>(status3 | bda::last_was_e0));
    return;
  }
  const bool extended = (status3 & bda::last_was_e0) != 0;
  m.poke(bda::kSegment, bda::kKeyboardStatus3, static_cast<u8>(status3 & ~bda::last_was_e0));
  const bool make = (byte & 0x80) == 0;
  const u8 scan = byte & 0x7F;
  const u8 flags = m.peek(bda::kSegment, bda::kShiftFlags);
  const u8 flags2 = m.peek(bda::kSegment, bda::kShiftFlags2);

  // Modifiers. E0 2A / E0 36 are the fake shifts some keyboards wrap extended keys in.
  switch (scan) {
    case 0x2A:
    case 0x36:
      if (extended) return;
      set_flag(m, bda::kShiftFlags, scan == 0x2A ? bda::left_shift : bda::right_shift, make);
      return;
    case 0x1D:
      if (!extended) set_flag(m, bda::kShiftFlags2, bda::left_ctrl_down, make);
      set_flag(m, bda::kShiftFlags, bda::ctrl_down, make || (flags2 & bda::left_ctrl_down && extended));
      return;
    case 0x38:
      if (!extended) set_flag(m, bda::kShiftFlags2, bda::left_alt_down, make);
      set_flag(m, bda::kShiftFlags, bda::alt_down, make || (flags2 & bda::left_alt_down && extended));
      return;
    case 0x3A:
    case 0x45:
    case 0x46: {
      const u8 held = scan == 0x3A ? bda::caps_lock_down : scan == 0x45 ? bda::num_lock_down : bda::scroll_lock_down;
      const u8 lock = scan == 0x3A ? bda::caps_lock_on : scan == 0x45 ? bda::num_lock_on : bda::scroll_lock_on;
      if (make && !(flags2 & held)) m.poke(bda::kSegment, bda::kShiftFlags, static_cast<u8>(flags ^ lock));
      set_flag(m, bda::kShiftFlags2, held, make);
      return;
    }
    default:
      break;
  }
  if (!make || scan >= kKeyCodes.size()) return;

  const bool shift = (flags & (bda::left_shift | bda::right_shift)) != 0;
  u16 key = 0;
  if (extended) {
    // Grey keys: the cursor block, keypad Enter and slash.
    if (scan == 0x1C) key = 0x1C0D;
    else if (scan == 0x35) key = 0x352F;
    else if (scan >= 0x47 && scan <= 0x53) key = static_cast<u16>(scan << 8);
    if (scan == 0x52) m.poke(bda::kSegment, bda::kShiftFlags, static_cast<u8>(flags ^ bda::insert_on));
  } else {
    const KeyCodes& codes = kKeyCodes[scan];
    if (flags & bda::alt_down) {
      key = codes.alt;
    } else if (flags & bda::ctrl_down) {
      key = codes.ctrl;
    } else if (is_keypad_scan(scan)) {
      const bool digits = ((flags & bda::num_lock_on) != 0) != shift;
      key = digits ? codes.shifted : codes.normal;
      if (scan == 0x52 && !digits) m.poke(bda::kSegment, bda::kShiftFlags, static_cast<u8>(flags ^ bda::insert_on));
    } else if (is_letter_scan(scan)) {
      key = (((flags & bda::caps_lock_on) != 0) != shift) ? codes.shifted : codes.normal;
    } else {
      key = shift ? codes.shifted : codes.normal;
    }
  }
  if (key != 0) store_key(m, key);
}

}  // namespace

void bios_keyboard_interrupt(Machine& m, Registers&) {
  const u8 byte = m.in(kKeyboardData);
  process_scan_code(m, byte);
  const u8 port_b = m.in(kKeyboardControl);
  m.out(kKeyboardControl, static_cast<u8>(port_b | keyboard_acknowledge));
  m.out(kKeyboardControl, port_b);
  m.out(kPicCommand, kPicEndOfInterrupt);
}

void bios_keyboard_service(Machine& m, Registers& r) {
  m.charge(m.profile().bios_call_ns);
  const auto head = [&] { return m.peek_word(bda::kSegment, bda::kKeyboardHead); };
  const auto tail = [&] { return m.peek_word(bda::kSegment, bda::kKeyboardTail); };
  switch (r.ah()) {
    case 0x00:
    case 0x10: {
      // The BIOS waits with interrupts enabled, so the keyboard interrupt can fill the buffer.
      const bool was_enabled = m.interrupts_enabled();
      m.enable_interrupts();
      while (head() == tail()) m.idle();
      if (!was_enabled) m.disable_interrupts();
      const u16 at = head();
      r.ax = m.peek_word(bda::kSegment, at);
      u16 next = static_cast<u16>(at + 2);
      if (next >= m.peek_word(bda::kSegment, bda::kBufferEndPointer)) next = m.peek_word(bda::kSegment, bda::kBufferStart);
      m.poke_word(bda::kSegment, bda::kKeyboardHead, next);
      break;
    }
    case 0x01:
    case 0x11:
      if (head() == tail()) {
        r.zero_flag = true;
      } else {
        r.zero_flag = false;
        r.ax = m.peek_word(bda::kSegment, head());
      }
      break;
    case 0x02:
      r.set_al(m.peek(bda::kSegment, bda::kShiftFlags));
      break;
    default:
      break;
  }
}

}  // namespace hw
