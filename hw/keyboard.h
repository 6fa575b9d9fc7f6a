// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard and its controller.
//
// The keyboard itself (`Keyboard`) turns key presses and releases into scan code set 1 bytes:
// a make code when a key goes down, the make code plus 80h when it comes up, each preceded by
// E0h for the extended keys. Like a real PC keyboard it repeats the most recently pressed key
// while it is held (typematic): first after 500 ms, then about 10.9 times a second. Its own
// buffer holds 16 bytes; when that is full, further bytes are lost, as on the real device.
//
// The controller (ports 60h and 61h, as the first PCs had them) holds one byte in its output
// buffer and raises IRQ1 when a byte arrives. The byte stays readable at port 60h until the
// handler acknowledges it with a pulse on port 61h bit 7 (write the value with bit 7 set, then
// the value as read); only then may the next byte, after its serial transfer time, arrive.
#pragma once

#include <array>
#include <optional>

#include "hw/profile.h"
#include "hw/types.h"

namespace hw {

inline constexpr u16 kKeyboardData = 0x60;
inline constexpr u16 kKeyboardControl = 0x61;  // PPI port B
inline constexpr u8 kKeyboardAcknowledge = 1u << 7;

// A key on a PC keyboard, named by its scan code set 1 make code; `extended` keys send E0h
// first.
struct KeyCode {
  u8 make = 0;
  bool extended = false;
  friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

// The keys of the 101/102-key keyboard by name, with the three extra keys of the 104-key
// layout. Everything that names a key (the BIOS tables, the intro's filter, the hosts' key
// maps and key names) takes it from here. The keypad keys are named by their digit; without
// Num Lock the same keys are the cursor keys. The grey cursor block, right Ctrl and Alt,
// keypad Enter and slash, Print Screen and the 104-key extras are the extended keys.
namespace keys {
inline constexpr KeyCode kEscape{0x01};
inline constexpr KeyCode k1{0x02}, k2{0x03}, k3{0x04}, k4{0x05}, k5{0x06}, k6{0x07}, k7{0x08}, k8{0x09},
    k9{0x0A}, k0{0x0B};
inline constexpr KeyCode kMinus{0x0C}, kEquals{0x0D}, kBackspace{0x0E}, kTab{0x0F};
inline constexpr KeyCode kQ{0x10}, kW{0x11}, kE{0x12}, kR{0x13}, kT{0x14}, kY{0x15}, kU{0x16}, kI{0x17},
    kO{0x18}, kP{0x19};
inline constexpr KeyCode kLeftBracket{0x1A}, kRightBracket{0x1B}, kEnter{0x1C}, kLeftCtrl{0x1D};
inline constexpr KeyCode kA{0x1E}, kS{0x1F}, kD{0x20}, kF{0x21}, kG{0x22}, kH{0x23}, kJ{0x24}, kK{0x25},
    kL{0x26};
inline constexpr KeyCode kSemicolon{0x27}, kApostrophe{0x28}, kBackquote{0x29}, kLeftShift{0x2A},
    kBackslash{0x2B};
inline constexpr KeyCode kZ{0x2C}, kX{0x2D}, kC{0x2E}, kV{0x2F}, kB{0x30}, kN{0x31}, kM{0x32};
inline constexpr KeyCode kComma{0x33}, kPeriod{0x34}, kSlash{0x35}, kRightShift{0x36}, kKeypadStar{0x37},
    kLeftAlt{0x38}, kSpace{0x39}, kCapsLock{0x3A};
inline constexpr KeyCode kF1{0x3B}, kF2{0x3C}, kF3{0x3D}, kF4{0x3E}, kF5{0x3F}, kF6{0x40}, kF7{0x41},
    kF8{0x42}, kF9{0x43}, kF10{0x44};
inline constexpr KeyCode kNumLock{0x45}, kScrollLock{0x46};
inline constexpr KeyCode kKeypad7{0x47}, kKeypad8{0x48}, kKeypad9{0x49}, kKeypadMinus{0x4A}, kKeypad4{0x4B},
    kKeypad5{0x4C}, kKeypad6{0x4D}, kKeypadPlus{0x4E}, kKeypad1{0x4F}, kKeypad2{0x50}, kKeypad3{0x51},
    kKeypad0{0x52}, kKeypadDot{0x53};
inline constexpr KeyCode kSysReq{0x54};      // Alt+Print Screen sends it
inline constexpr KeyCode kExtraBackslash{0x56};  // 102-key: right of left Shift
inline constexpr KeyCode kF11{0x57}, kF12{0x58};
// The extended keys.
inline constexpr KeyCode kKeypadEnter{0x1C, true}, kRightCtrl{0x1D, true}, kKeypadSlash{0x35, true},
    kPrintScreen{0x37, true}, kRightAlt{0x38, true};
inline constexpr KeyCode kHome{0x47, true}, kUp{0x48, true}, kPageUp{0x49, true}, kLeft{0x4B, true},
    kRight{0x4D, true}, kEnd{0x4F, true}, kDown{0x50, true}, kPageDown{0x51, true}, kInsert{0x52, true},
    kDelete{0x53, true};
inline constexpr KeyCode kLeftSystem{0x5B, true}, kRightSystem{0x5C, true}, kMenu{0x5D, true};
}  // namespace keys

// The break code of a key: its make code with bit 7 set.
inline constexpr u8 kBreakBit = 0x80;
// The prefix byte of the extended keys.
inline constexpr u8 kExtendedPrefix = 0xE0;

struct KeyboardState {
  std::array<bool, 256> down{};       // indexed by make code, +128 for extended keys
  std::optional<KeyCode> typematic;   // the key that repeats while held
  u64 next_repeat_ns = 0;
  std::array<u8, 16> fifo{};
  std::array<u64, 16> queued_ns{};    // when each byte entered the buffer
  u8 fifo_head = 0;
  u8 fifo_count = 0;
  u64 bytes_lost = 0;
};

struct KeyboardControllerState {
  u8 output_buffer = 0;
  bool output_full = false;        // a byte waits for the handler's acknowledge
  u64 line_free_ns = 0;            // since when the keyboard may send its next byte
  u8 port_b = 0;                   // last value written to 61h
};

class Keyboard {
 public:
  explicit Keyboard(const MachineProfile& profile) : profile_(profile) {}

  // Host input. A press of a key already down is ignored: repeats come from the typematic.
  void press(KeyCode key, u64 t_ns);
  void release(KeyCode key, u64 t_ns);
  bool is_down(KeyCode key) const { return state_.down[slot(key)]; }

  // Time of the next typematic repeat, if one is due.
  std::optional<u64> next_event_ns() const;
  void run_until(u64 t_ns);  // makes the repeats due by t_ns

  bool has_byte() const { return state_.fifo_count > 0; }
  u64 front_queued_ns() const { return state_.queued_ns[state_.fifo_head]; }
  u8 take_byte();

  KeyboardState& state() { return state_; }
  const KeyboardState& state() const { return state_; }

 private:
  static std::size_t slot(KeyCode key) { return key.make + (key.extended ? 128u : 0u); }
  void send(KeyCode key, bool make, u64 t_ns);
  void push(u8 byte, u64 t_ns);

  const MachineProfile& profile_;
  KeyboardState state_;
};

class KeyboardController {
 public:
  explicit KeyboardController(const MachineProfile& profile) : profile_(profile) {}

  // Moves the next byte from the keyboard into the output buffer when the buffer is free and
  // the transfer is complete. Returns true when a byte arrived (IRQ1 is to be raised).
  bool pump(Keyboard& keyboard, u64 t_ns);
  // When the next byte can arrive, if one is waiting in the keyboard.
  std::optional<u64> next_event_ns(const Keyboard& keyboard) const;

  u8 read_port(u16 port) const;
  void write_port(u16 port, u8 value, u64 t_ns);

  KeyboardControllerState& state() { return state_; }
  const KeyboardControllerState& state() const { return state_; }

 private:
  u64 byte_ready_ns(const Keyboard& keyboard) const;

  const MachineProfile& profile_;
  KeyboardControllerState state_;
};

}  // namespace hw
