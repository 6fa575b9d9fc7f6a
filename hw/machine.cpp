// SPDX-License-Identifier: GPL-3.0-or-later
#include "hw/machine.h"

#include <algorithm>
#include <stdexcept>
#include <string>


namespace hw {

namespace {
constexpr u32 linear(u16 segment, u16 offset) {
  return ((u32{segment} << 4) + offset) & (kConventionalMemoryBytes - 1);
}
}  // namespace

Machine::~Machine() = default;

std::optional<u8> Machine::run(const std::function<void(Machine&)>& program) {
  try {
    program(*this);
  } catch (const ProgramExit& exit) {
    return exit.code;
  } catch (const HostStop&) {
    return std::nullopt;
  }
  return u8{0};  // returning from the program's main is DOS's normal end
}

u64 Machine::retrace_start_ns(u64 frame) const {
  // Line L starts at L x 800 dots / 25.175 MHz; exact to the nanosecond.
  const u64 line = profile_.vertical_retrace_start_line + frame * profile_.lines_per_frame;
  const u64 dots = line * profile_.dots_per_line;
  const u64 whole_seconds = dots / profile_.dot_clock_hz;
  const u64 rest = dots % profile_.dot_clock_hz;
  return whole_seconds * 1'000'000'000u + (rest * 1'000'000'000u + profile_.dot_clock_hz - 1) / profile_.dot_clock_hz;
}

void Machine::update_deadline() {
  u64 deadline = retrace_start_ns(frames_taken_);
  if (const auto key_event = keyboard_controller_.next_event_ns(keyboard_)) {
    deadline = std::min(deadline, *key_event);
  }
  next_deadline_ns_ = deadline;
}

void Machine::run_deadlines() {
  // Events in time order up to now: keyboard bytes arriving and frames being taken.
  for (;;) {
    const u64 retrace = retrace_start_ns(frames_taken_);
    std::optional<u64> key_event = keyboard_controller_.next_event_ns(keyboard_);
    if (key_event && *key_event <= t_ns_ && *key_event <= retrace) {
      if (keyboard_controller_.pump(keyboard_, *key_event)) {
        pic_.raise(kIrqKeyboard);
        attention_ = true;
      }
      continue;
    }
    if (retrace <= t_ns_) {
      take_frame(retrace);
      continue;
    }
    break;
  }
  update_deadline();
}

void Machine::take_frame(u64 at_ns) {
  const Frame frame(frames_taken_, at_ns, vga_.latch(), vga_);
  ++frames_taken_;
  if (host_ == nullptr) return;
  presenting_at_ns_ = at_ns;
  in_present_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{in_present_};
  host_->present(frame, *this);
}

void Machine::press(KeyCode key) {
  keyboard_.press(key, in_present_ ? presenting_at_ns_ : t_ns_);
  update_deadline();
}

void Machine::release(KeyCode key) {
  keyboard_.release(key, in_present_ ? presenting_at_ns_ : t_ns_);
  update_deadline();
}

void Machine::idle() {
  service_interrupts();
  const u64 target = std::max(next_deadline_ns_, t_ns_ + 1);
  charge(target - t_ns_);
  service_interrupts();
}

u8 Machine::poll_port(u16 port, u8 mask, u8 want) {
  for (;;) {
    const u8 value = in(port);
    if ((value & mask) == want) return value;
    // Nothing can change what the port reads before the beam reaches the next retrace edge or
    // the next event arrives, so the reads up to then can be counted instead of made.
    if (port == kInputStatus1) {
      // An interrupt raised during the last read runs before time is skipped.
      service_interrupts();
      const u64 cost = profile_.port_access_ns;
      // The bit as it stands now decides which edge comes next: the end of the retrace under
      // way, or the start of the next one (which has not been taken yet).
      const bool in_retrace = (vga_.input_status(t_ns_, profile_) & kInputStatusVerticalRetrace) != 0;
      if (((in_retrace ? kInputStatusVerticalRetrace : 0) & mask) == want) continue;
      u64 edge;
      if (in_retrace) {
        const u64 current_start = frames_taken_ > 0 ? retrace_start_ns(frames_taken_ - 1) : 0;
        edge = current_start + (u64{profile_.vertical_retrace_lines} * profile_.dots_per_line * 1'000'000'000u) /
                                   profile_.dot_clock_hz;
      } else {
        edge = retrace_start_ns(frames_taken_);
      }
      edge = std::min(edge, next_deadline_ns_);
      if (edge > t_ns_ + cost) charge(((edge - t_ns_) / cost - 1) * cost);
    }
  }
}

u32 Machine::time_of_day_hundredths() const {
  return static_cast<u32>((profile_.clock_start_hundredths + t_ns_ / 10'000'000u) % (24u * 3600u * 100u));
}

void Machine::deliver_interrupts() {
  if (!interrupt_flag_) return;
  while (interrupt_flag_) {
    const auto irq = pic_.pending();
    if (!irq) break;
    pic_.acknowledge(*irq);
    Registers registers;
    run_handler(vector(static_cast<u8>(kIrqVectorBase + *irq)), registers);
  }
  attention_ = pic_.pending().has_value();
}

void Machine::run_handler(FarPointer address, Registers& registers) {
  const InterruptHandler* handler = code_.find(address);
  if (handler == nullptr) {
    throw std::runtime_error("the CPU jumped to " + std::to_string(address.segment) + ":" +
                             std::to_string(address.offset) + ", where no code lies");
  }
  // INT and hardware interrupts clear the interrupt flag; IRET restores the caller's flags.
  const bool saved_flag = interrupt_flag_;
  interrupt_flag_ = false;
  charge(profile_.port_access_ns);  // the interrupt acknowledge and far call
  (*handler)(registers);
  interrupt_flag_ = saved_flag;
  if (saved_flag) attention_ = true;
}

void Machine::software_interrupt(u8 number, Registers& registers) {
  service_interrupts();
  run_handler(vector(number), registers);
  service_interrupts();
}

void Machine::jump_to_handler(FarPointer handler, Registers& registers) {
  const InterruptHandler* code = code_.find(handler);
  if (code == nullptr) {
    throw std::runtime_error("jump to " + std::to_string(handler.segment) + ":" +
                             std::to_string(handler.offset) + ", where no code lies");
  }
  (*code)(registers);
}

u8 Machine::in(u16 port) {
  service_interrupts();
  u8 value = 0xFF;
  switch (port) {
    case kKeyboardData:
    case kKeyboardControl:
      value = keyboard_controller_.read_port(port);
      break;
    case kPicCommand:
    case kPicData:
      value = pic_.read_port(port);
      break;
    case kInputStatus1:
      value = vga_.input_status(t_ns_, profile_);
      break;
    case kCrtcIndex:
    case kCrtcData:
      value = vga_.crtc().read_port(port);
      break;
    case kDacPelMask:
    case kDacReadIndex:
    case kDacWriteIndex:
    case kDacData:
      value = vga_.dac().read_port(port);
      break;
    default:
      break;
  }
  charge(profile_.port_access_ns);
  return value;
}

void Machine::out(u16 port, u8 value) {
  service_interrupts();
  switch (port) {
    case kKeyboardControl:
      keyboard_controller_.write_port(port, value, t_ns_);
      update_deadline();
      break;
    case kPicCommand:
    case kPicData:
      pic_.write_port(port, value);
      attention_ = true;
      break;
    case kCrtcIndex:
    case kCrtcData:
      vga_.crtc().write_port(port, value);
      break;
    case kDacPelMask:
    case kDacReadIndex:
    case kDacWriteIndex:
    case kDacData:
      vga_.dac().write_port(port, value);
      break;
    default:
      break;
  }
  charge(profile_.port_access_ns);
}

void Machine::out16(u16 port, u16 value) {
  out(port, static_cast<u8>(value));
  out(static_cast<u16>(port + 1), static_cast<u8>(value >> 8));
}

void Machine::disable_interrupts() { interrupt_flag_ = false; }

void Machine::enable_interrupts() {
  interrupt_flag_ = true;
  attention_ = true;
}

u8 Machine::peek(u16 segment, u16 offset) const { return memory_[linear(segment, offset)]; }
u16 Machine::peek_word(u16 segment, u16 offset) const {
  return static_cast<u16>(peek(segment, offset) | (peek(segment, static_cast<u16>(offset + 1)) << 8));
}
void Machine::poke(u16 segment, u16 offset, u8 value) { memory_[linear(segment, offset)] = value; }
void Machine::poke_word(u16 segment, u16 offset, u16 value) {
  poke(segment, offset, static_cast<u8>(value));
  poke(segment, static_cast<u16>(offset + 1), static_cast<u8>(value >> 8));
}

// The vector table at 0000:0000h, four bytes an interrupt.
FarPointer Machine::vector(u8 number) const {
  const u16 at = static_cast<u16>(number * 4);
  return FarPointer{peek_word(0, at), peek_word(0, static_cast<u16>(at + 2))};
}

void Machine::set_vector(u8 number, FarPointer handler) {
  const u16 at = static_cast<u16>(number * 4);
  poke_word(0, at, handler.offset);
  poke_word(0, static_cast<u16>(at + 2), handler.segment);
}

}  // namespace hw
