#include "hw/machine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "hw/bios/data_area.h"
#include "hw/bios/services.h"

namespace hw {

namespace {
constexpr std::size_t kConventionalMemoryBytes = 1u << 20;
constexpr u32 linear(u16 segment, u16 offset) {
  return ((u32{segment} << 4) + offset) & (kConventionalMemoryBytes - 1);
}
}  // namespace

// --- Frame ---------------------------------------------------------------------------------

void Frame::scan_out(std::vector<u8>& out) const {
  if (graphics()) {
    out.resize(kScanOutBytes);
    vga_.scan_out_graphics(latch_, out.data());
  } else {
    const auto& text = vga_.text_memory();
    out.assign(text.begin(), text.begin() + kTextScreenBytes);
  }
}

// --- DisplayWindow --------------------------------------------------------------------------

namespace {

constexpr u32 kComparedPiece = 64;

template <typename Word>
Word load_word(const u8* bytes) {
  Word value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Whether two 64-byte pieces hold the same bytes: compared 16 bytes at a time in vector
// registers, since a call to memcmp for each piece would cost more than the copy itself.
bool same_piece(const u8* a, const u8* b) {
  using Vector = u64 __attribute__((vector_size(16)));
  Vector differ{};
  for (u32 i = 0; i < kComparedPiece; i += 16) differ |= load_word<Vector>(a + i) ^ load_word<Vector>(b + i);
  return (differ[0] | differ[1]) == 0;
}

}  // namespace

void DisplayWindow::copy_marking_changes(u16 offset, const u8* source, u32 count) {
  if (!written_.tracking()) {
    std::memcpy(memory_ + offset, source, count);
    return;
  }
  // Programs copy a whole back buffer to the screen every frame, most of it unchanged: only
  // the units whose bytes change count as written.
  // 64-byte pieces are compared whole, and only a piece that differs unit by unit.
  u8* const flags = written_.flags();
  const unsigned unit_shift = written_.unit_shift();
  const u32 unit = 1u << unit_shift;
  u32 done = 0;
  while (done < count) {
    const u32 at = offset + done;
    const u32 piece = std::min<u32>(count - done, kComparedPiece - (at & (kComparedPiece - 1)));
    u8* const to = memory_ + at;
    const u8* const from = source + done;
    const bool whole_piece = piece == kComparedPiece;  // then `at` is a multiple of 64
    if (whole_piece ? !same_piece(to, from) : std::memcmp(to, from, piece) != 0) {
      if (whole_piece && unit == 4) {
        // Display memory's 4-byte units, one word each, marked without a branch.
        for (u32 i = 0; i < kComparedPiece; i += 4) {
          flags[(at + i) >> 2] |= static_cast<u8>(load_word<u32>(to + i) != load_word<u32>(from + i));
        }
      } else {
        for (u32 i = 0; i < piece;) {
          const u32 here = std::min<u32>(piece - i, unit - ((at + i) & (unit - 1)));
          if (std::memcmp(to + i, from + i, here) != 0) flags[(at + i) >> unit_shift] = 1;
          i += here;
        }
      }
      std::memcpy(to, from, piece);
    }
    done += piece;
  }
}

void DisplayWindow::copy_from(u16 offset, const Segment& source, u16 source_offset, u32 count) {
  machine_.service_interrupts();
  if (u32{offset} + count <= size_ && u32{source_offset} + count <= kSegmentSize) {
    copy_marking_changes(offset, source.data() + source_offset, count);
    machine_.charge(u64{count} * machine_.profile().display_byte_ns);
    return;
  }
  for (u32 i = 0; i < count; ++i) {
    const u16 at = static_cast<u16>(offset + i);
    if (mapped(at)) {
      memory_[at] = source.byte(static_cast<u16>(source_offset + i));
      written_.mark(at);
    }
  }
  machine_.charge(u64{count} * machine_.profile().display_byte_ns);
}

void DisplayWindow::copy_from(u16 offset, const u8* source, u32 count) {
  machine_.service_interrupts();
  if (u32{offset} + count <= size_) {
    copy_marking_changes(offset, source, count);
    machine_.charge(u64{count} * machine_.profile().display_byte_ns);
    return;
  }
  for (u32 i = 0; i < count; ++i) {
    const u16 at = static_cast<u16>(offset + i);
    if (mapped(at)) {
      memory_[at] = source[i];
      written_.mark(at);
    }
  }
  machine_.charge(u64{count} * machine_.profile().display_byte_ns);
}

void DisplayWindow::fill(u16 offset, u8 value, u32 count) {
  machine_.service_interrupts();
  if (u32{offset} + count <= size_) {
    std::memset(memory_ + offset, value, count);
    written_.mark_range(offset, count);
    machine_.charge(u64{count} * machine_.profile().display_byte_ns);
    return;
  }
  for (u32 i = 0; i < count; ++i) {
    const u16 at = static_cast<u16>(offset + i);
    if (mapped(at)) {
      memory_[at] = value;
      written_.mark(at);
    }
  }
  machine_.charge(u64{count} * machine_.profile().display_byte_ns);
}

// --- Machine --------------------------------------------------------------------------------

Machine::Machine(MachineProfile profile)
    : profile_(profile),
      memory_(kConventionalMemoryBytes, 0),
      keyboard_(profile_),
      keyboard_controller_(profile_),
      vga_frame_(*this, vga_.display_memory(), vga_.display_written()),
      text_screen_(*this, vga_.text_memory(), vga_.text_written()) {
  install_bios(*this);
  install_dos(*this);
  // The machine comes up as DOS leaves it: text mode 3, a cleared screen, cursor at the top.
  Registers r;
  r.set_ah(video_function::kSetMode);
  r.set_al(kModeText80x25);
  bios_video_service(*this, r);
  t_ns_ = 0;
  update_deadline();
}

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
      const bool in_retrace = (vga_.input_status(t_ns_, profile_) & input_status_vertical_retrace) != 0;
      if (((in_retrace ? input_status_vertical_retrace : 0) & mask) == want) continue;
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

std::vector<u16> Machine::bios_keys() const {
  std::vector<u16> keys;
  const u16 start = peek_word(bda::kSegment, bda::kBufferStart);
  const u16 end = peek_word(bda::kSegment, bda::kBufferEndPointer);
  u16 head = peek_word(bda::kSegment, bda::kKeyboardHead);
  const u16 tail = peek_word(bda::kSegment, bda::kKeyboardTail);
  for (int guard = 0; head != tail && guard < 64; ++guard) {
    keys.push_back(peek_word(bda::kSegment, head));
    head = static_cast<u16>(head + 2);
    if (head >= end) head = start;
  }
  return keys;
}

u8 Machine::shift_flags() const { return peek(bda::kSegment, bda::kShiftFlags); }
u8 Machine::cursor_row() const { return peek(bda::kSegment, bda::kCursorRow); }
u8 Machine::cursor_col() const { return peek(bda::kSegment, bda::kCursorColumn); }

// --- The operations -------------------------------------------------------------------------

void Machine::set_video_mode(u8 mode) {
  Registers r;
  r.set_ah(video_function::kSetMode);
  r.set_al(mode);
  software_interrupt(kVideoInterrupt, r);
}

void Machine::wait_retrace() {
  // While a retrace is under way wait for its end, then wait for the next one to begin.
  poll_port(kInputStatus1, input_status_vertical_retrace, 0);
  poll_port(kInputStatus1, input_status_vertical_retrace, input_status_vertical_retrace);
}

void Machine::write_dac(u8 first, std::span<const u8> bytes) {
  out(kDacWriteIndex, first);
  for (const u8 b : bytes) out(kDacData, b);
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

void Machine::set_start_address(u16 address) {
  // Both halves go in with interrupts off, each as one 16-bit OUT: index low, data high.
  disable_interrupts();
  out16(kCrtcIndex, static_cast<u16>((address & 0xFF00) | kCrtcStartAddressHigh));
  out16(kCrtcIndex, static_cast<u16>(((address & 0x00FF) << 8) | kCrtcStartAddressLow));
  enable_interrupts();
}

void Machine::set_line_compare(u16 line) {
  wait_retrace();
  out(kCrtcIndex, kCrtcLineCompare);
  out(kCrtcData, static_cast<u8>(line));
  out(kCrtcIndex, kCrtcOverflow);
  u8 overflow = in(kCrtcData);
  overflow = static_cast<u8>((overflow & ~line_compare_bit8) | ((line & 0x100) ? line_compare_bit8 : 0));
  out(kCrtcData, overflow);
  out(kCrtcIndex, kCrtcMaximumScanLine);
  const u8 max_scan = static_cast<u8>(in(kCrtcData) & ~line_compare_bit9);
  out(kCrtcData, max_scan);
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

}  // namespace hw
