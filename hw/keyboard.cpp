// SPDX-License-Identifier: GPL-3.0-or-later
#include "hw/keyboard.h"

#include <algorithm>

namespace hw {

void Keyboard::press(KeyCode key, u64 t_ns) {
  run_until(t_ns);
  if (state_.down[slot(key)]) return;
  state_.down[slot(key)] = true;
  send(key, true, t_ns);
  state_.typematic = key;
  state_.next_repeat_ns = t_ns + profile_.typematic_delay_ns;
}

void Keyboard::release(KeyCode key, u64 t_ns) {
  run_until(t_ns);
  if (!state_.down[slot(key)]) return;
  state_.down[slot(key)] = false;
  send(key, false, t_ns);
  if (state_.typematic == key) state_.typematic.reset();
}

std::optional<u64> Keyboard::next_event_ns() const {
  if (!state_.typematic) return std::nullopt;
  return state_.next_repeat_ns;
}

void Keyboard::run_until(u64 t_ns) {
  while (state_.typematic && state_.next_repeat_ns <= t_ns) {
    send(*state_.typematic, true, state_.next_repeat_ns);
    state_.next_repeat_ns += profile_.typematic_period_ns;
  }
}

void Keyboard::send(KeyCode key, bool make, u64 t_ns) {
  if (key.extended) push(kExtendedPrefix, t_ns);
  push(make ? key.make : static_cast<u8>(key.make | kBreakBit), t_ns);
}

void Keyboard::push(u8 byte, u64 t_ns) {
  if (state_.fifo_count == state_.fifo.size()) {
    ++state_.bytes_lost;
    return;
  }
  const std::size_t tail = (state_.fifo_head + state_.fifo_count) % state_.fifo.size();
  state_.fifo[tail] = byte;
  state_.queued_ns[tail] = t_ns;
  ++state_.fifo_count;
}

u8 Keyboard::take_byte() {
  const u8 byte = state_.fifo[state_.fifo_head];
  state_.fifo_head = static_cast<u8>((state_.fifo_head + 1) % state_.fifo.size());
  --state_.fifo_count;
  return byte;
}

bool KeyboardController::pump(Keyboard& keyboard, u64 t_ns) {
  keyboard.run_until(t_ns);
  if (state_.output_full || !keyboard.has_byte()) return false;
  if (t_ns < byte_ready_ns(keyboard)) return false;
  state_.output_buffer = keyboard.take_byte();
  state_.output_full = true;
  return true;
}

std::optional<u64> KeyboardController::next_event_ns(const Keyboard& keyboard) const {
  if (state_.output_full) return std::nullopt;  // waits for the acknowledge, not for time
  if (keyboard.has_byte()) return byte_ready_ns(keyboard);
  return keyboard.next_event_ns();
}

// A byte's serial transfer starts when it is queued or when the line becomes free, whichever
// is later.
u64 KeyboardController::byte_ready_ns(const Keyboard& keyboard) const {
  const u64 start = std::max(keyboard.front_queued_ns(), state_.line_free_ns);
  return start + profile_.keyboard_byte_transfer_ns;
}

u8 KeyboardController::read_port(u16 port) const {
  if (port == kKeyboardData) return state_.output_buffer;
  if (port == kKeyboardControl) return state_.port_b;
  return 0xFF;
}

void KeyboardController::write_port(u16 port, u8 value, u64 t_ns) {
  if (port != kKeyboardControl) return;
  const bool was_high = (state_.port_b & kKeyboardAcknowledge) != 0;
  state_.port_b = value;
  // The falling edge of bit 7 ends the acknowledge pulse: the buffer is free and the
  // keyboard starts sending its next byte.
  if (was_high && !(value & kKeyboardAcknowledge) && state_.output_full) {
    state_.output_full = false;
    state_.line_free_ns = t_ns;
  }
}

}  // namespace hw
