// The keyboard and its controller.
//
// The keyboard itself (`Keyboard`) turns key presses and releases into scan code set 1 bytes:
// a make code when a key goes down, the make code plus 80h when it comes up, each preceded by
// E0h for the extended keys. Like a real AT keyboard it repeats the most recently pressed key
// while it is held (typematic): first after 500 ms, then about 10.9 times a second. Its own
// buffer holds 16 bytes; when that is full, further bytes are lost, as on the real device.
//
// The controller (ports 60h and 61h, XT style) holds one byte in its output buffer and raises
// IRQ1 when a byte arrives. The byte stays readable at port 60h until the handler
// acknowledges it with a pulse on port 61h bit 7 (write the value with bit 7 set, then the
// value as read); only then may the next byte, after its serial transfer time, arrive.
#pragma once

#include <array>
#include <optional>

#include "hw/profile.h"
#include "hw/types.h"

namespace hw {

inline constexpr u16 kKeyboardData = 0x60;
inline constexpr u16 kKeyboardControl = 0x61;  // PPI port B
inline constexpr u8 keyboard_acknowledge = 1u << 7;

// A key on a PC keyboard, named by its scan code set 1 make code; `extended` keys send E0h
// first.
struct KeyCode {
  u8 make = 0;
  bool extended = false;
  friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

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
