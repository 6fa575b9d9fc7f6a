// The emulated PC: one virtual clock, the devices on their ports, memory, the interrupt path,
// and the operations that the programs call (the BIOS and DOS services named as the programs
// know them). The services themselves are the firmware's and DOS's own units (hw/bios,
// hw/dos); a program's run-time library is the program's (hw/runtime).
//
// Time. Every operation charges virtual time from the machine profile. Whenever the clock
// passes the start of a vertical retrace, the display is latched (mode, start address, line
// compare) and handed to the host as one frame, before the operation that crossed it returns;
// an operation's effect is complete when its time is charged, so every frame shows whole
// operations. Key bytes from the host enter the keyboard at the frame's time; IRQ1 reaches
// the CPU at the next operation while interrupts are enabled and no end of interrupt is
// outstanding.
//
// Endings. `exit_to_dos` ends the program by throwing `ProgramExit`; a host ends a run early
// by throwing `HostStop` from `present`. `Machine::run` catches both.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "hw/cpu.h"
#include "hw/keyboard.h"
#include "hw/pic.h"
#include "hw/profile.h"
#include "hw/types.h"
#include "hw/vga/adapter.h"

namespace hw {

class Machine;

// The program asked DOS to end it (INT 21h AH=4Ch).
struct ProgramExit {
  u8 code = 0;
};

// The host ends the run (window closed, frame budget reached, signal).
struct HostStop {};

// The screen as it stood at one start of vertical retrace.
class Frame {
 public:
  Frame(u64 number, u64 t_ns, DisplayLatch latch, const VgaAdapter& vga)
      : number_(number), t_ns_(t_ns), latch_(latch), vga_(vga) {}

  u64 number() const { return number_; }
  u64 t_ns() const { return t_ns_; }
  const DisplayLatch& latch() const { return latch_; }
  bool graphics() const { return latch_.mode == kModeGraphics320x200; }
  const std::array<u8, 768>& dac() const { return vga_.dac().state().colours; }
  // What the monitor shows, in either mode, as DAC indices (VgaAdapter::picture).
  void picture(ScreenImage& out) const { vga_.picture(latch_, number_, out); }
  // Only the lines in `only` (changed_rows()), into `out` holding the picture of the frame
  // those changes are relative to.
  void picture(ScreenImage& out, const RowSet& only) const { vga_.picture(latch_, number_, out, &only); }
  // The picture's scan lines that can differ from the picture of the last frame a host asked
  // this of (VgaAdapter::changed_rows): a host that asks for every frame redraws only these
  // rows. Frames a host does not ask about cost nothing and fold into the next it asks about.
  RowSet changed_rows() const { return vga_.changed_rows(latch_, number_); }
  // The screen dump of traces and dumps. Mode 13h: the 400 scan lines (kScanOutBytes) as the
  // display memory holds them. Mode 3: the 4,000 bytes of the text screen.
  void scan_out(std::vector<u8>& out) const;
  // Mode 13h: scan line `line` of the dump, 320 bytes, in display memory or copied into
  // `wrapped` (VgaAdapter::scan_line).
  const u8* dump_line(int line, u8* wrapped) const { return vga_.scan_line(latch_, line, wrapped); }
  // Mode 3: the dump's kTextScreenBytes, where text memory holds them.
  const u8* text_dump() const { return vga_.text_memory().data(); }

 private:
  u64 number_;
  u64 t_ns_;
  DisplayLatch latch_;
  const VgaAdapter& vga_;
};

// What a host may do to the machine while it holds a frame: type on its keyboard.
class KeyInput {
 public:
  virtual ~KeyInput() = default;
  virtual void press(KeyCode key) = 0;
  virtual void release(KeyCode key) = 0;
};

class Host {
 public:
  virtual ~Host() = default;
  // Called at every start of vertical retrace. A window host shows the frame and sleeps until
  // the wall clock reaches frame.t_ns(); a headless host records what it needs. Input goes in
  // through `keys`; throwing HostStop ends the run.
  virtual void present(const Frame& frame, KeyInput& keys) = 0;
};

// A 64 KiB CPU window onto display memory (A000h) or text memory (B800h). Every access is
// charged as display memory traffic; writes past the memory behind the window are dropped.
class DisplayWindow {
 public:
  // Every write marks its unit in `written`, so that the adapter knows which scan lines changed.
  DisplayWindow(Machine& machine, std::vector<u8>& memory, WrittenUnits& written)
      : machine_(machine),
        memory_(memory.data()),
        size_(static_cast<u32>(std::min<std::size_t>(memory.size(), kSegmentSize))),
        written_(written) {}
  inline void write(u16 offset, u8 value);
  // Block transfers, both offsets wrapping within their 64 KiB.
  void copy_from(u16 offset, const Segment& source, u16 source_offset, u32 count);
  void copy_from(u16 offset, const u8* source, u32 count);
  void fill(u16 offset, u8 value, u32 count);
  // `count` single bytes at offsets of the caller's choosing, as one operation:
  // produce(i, offset, value) gives the i-th. For blits whose positions come from a table.
  template <typename Produce>
  void write_scattered(u32 count, Produce&& produce);

 private:
  bool mapped(u16 offset) const { return offset < size_; }
  void copy_marking_changes(u16 offset, const u8* source, u32 count);  // within the window
  Machine& machine_;
  u8* memory_;
  u32 size_;
  WrittenUnits& written_;
};

struct DosState {
  std::vector<u8> output;            // every byte written through DOS, in order
  std::vector<u8> off_screen_output; // bytes written while no text mode was showing
};

class Machine : private KeyInput {
 public:
  explicit Machine(MachineProfile profile = {});
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs `program` until it exits to DOS or the host stops it. Returns the exit code, or
  // nullopt when the host stopped the run.
  std::optional<u8> run(const std::function<void(Machine&)>& program);
  void set_host(Host* host) { host_ = host; }

  // --- Video (INT 10h and the VGA registers) ---
  void set_video_mode(u8 mode);
  void wait_retrace();
  void write_dac(u8 first, std::span<const u8> bytes);
  void set_dac_block(u16 first, u16 count, const Segment& table, u16 table_offset);
  void read_dac_block(u16 first, u16 count, Segment& table, u16 table_offset);
  void set_start_address(u16 address);
  void set_line_compare(u16 line);
  DisplayWindow& vga_frame() { return vga_frame_; }      // A000:0000
  DisplayWindow& text_screen() { return text_screen_; }  // B800:0000

  // --- Keyboard (INT 16h) and DOS (INT 21h) ---
  bool key_available();
  u16 read_key();  // scan code in the high byte, character in the low byte
  void print_dollar_text(const Segment& segment, u16 offset);
  [[noreturn]] void exit_to_dos(u8 code);

  // --- The processor ---
  u8 in(u16 port);
  void out(u16 port, u8 value);
  void out16(u16 port, u16 value);  // low byte to port, high byte to port + 1
  void disable_interrupts();
  void enable_interrupts();
  bool interrupts_enabled() const { return interrupt_flag_; }
  void software_interrupt(u8 number, Registers& registers);
  // Continue in another handler with the registers as they are (JMP FAR to a saved vector).
  void jump_to_handler(FarPointer handler, Registers& registers);
  // Places a native handler at a far address, so that a vector can point at it.
  void place_code(FarPointer address, InterruptHandler handler) { code_.place(address, std::move(handler)); }

  // Conventional memory (1 MiB, the vector table and BIOS data area in its first bytes).
  u8 peek(u16 segment, u16 offset) const;
  u16 peek_word(u16 segment, u16 offset) const;
  void poke(u16 segment, u16 offset, u8 value);
  void poke_word(u16 segment, u16 offset, u16 value);
  FarPointer vector(u8 number) const;
  // Enters a handler's address in the interrupt vector table (offset word, then segment
  // word). A program that hooks a vector the machine may take does so with interrupts
  // disabled.
  void set_vector(u8 number, FarPointer handler);

  // --- Time ---
  u64 now_ns() const { return t_ns_; }
  void charge(u64 ns) {
    t_ns_ += ns;
    if (t_ns_ >= next_deadline_ns_) run_deadlines();
  }
  // Lets time pass with interrupts serviced, up to the next event the machine knows of.
  void idle();
  // Repeated IN from `port` until (value & mask) == want: the polling loop, worked out
  // in whole reads without performing each one. Returns the value that ended the loop.
  u8 poll_port(u16 port, u8 mask, u8 want);
  u64 frames_taken() const { return frames_taken_; }
  // What the monitor shows once the program has gone: the frame the next retrace would take,
  // with the display as the program left it (text mode's blink and cursor at that frame).
  Frame screen_as_left() const { return Frame(frames_taken_, t_ns_, vga_.latch(), vga_); }
  u64 retrace_start_ns(u64 frame) const;
  // The DOS time of day now, in hundredths of a second since midnight.
  u32 time_of_day_hundredths() const;

  // --- Devices and state, for services, hosts, dumps and tests ---
  const MachineProfile& profile() const { return profile_; }
  VgaAdapter& vga() { return vga_; }
  const VgaAdapter& vga() const { return vga_; }
  Keyboard& keyboard() { return keyboard_; }
  KeyboardController& keyboard_controller() { return keyboard_controller_; }
  Pic& pic() { return pic_; }
  DosState& dos() { return dos_; }
  const DosState& dos() const { return dos_; }
  KeyInput& key_input() { return *this; }
  // What the BIOS keeps in its data area: the keys waiting in its buffer, oldest first (scan
  // code << 8 | character), the shift flags at 0040:0017h and the cursor of page 0.
  std::vector<u16> bios_keys() const;
  u8 shift_flags() const;
  u8 cursor_row() const;
  u8 cursor_col() const;

  // Interrupts are looked at before every operation.
  void service_interrupts() {
    if (attention_) deliver_interrupts();
  }

 private:
  void press(KeyCode key) override;
  void release(KeyCode key) override;
  void run_deadlines();
  void update_deadline();
  void take_frame(u64 at_ns);
  void deliver_interrupts();
  void run_handler(FarPointer address, Registers& registers);

  MachineProfile profile_;
  u64 t_ns_ = 0;
  u64 next_deadline_ns_ = 0;
  u64 frames_taken_ = 0;
  u64 presenting_at_ns_ = 0;
  bool in_present_ = false;
  bool interrupt_flag_ = true;
  bool attention_ = false;
  std::vector<u8> memory_;
  CodeMap code_;
  VgaAdapter vga_;
  Keyboard keyboard_;
  KeyboardController keyboard_controller_;
  Pic pic_;
  DosState dos_;
  DisplayWindow vga_frame_;
  DisplayWindow text_screen_;
  Host* host_ = nullptr;
};

// The single-byte write is the sprites' inner loop, so it lives here, inline.
inline void DisplayWindow::write(u16 offset, u8 value) {
  machine_.service_interrupts();
  if (mapped(offset)) {
    memory_[offset] = value;
    written_.mark(offset);
  }
  machine_.charge(machine_.profile().display_byte_ns);
}

template <typename Produce>
void DisplayWindow::write_scattered(u32 count, Produce&& produce) {
  machine_.service_interrupts();
  u8* const memory = memory_;
  const u32 size = size_;
  if (!written_.tracking()) {
    // Nobody has asked which rows changed (a headless run): marking each byte would cost
    // this loop, a blit's inner loop, half its speed.
    for (u32 i = 0; i < count; ++i) {
      u16 offset = 0;
      u8 value = 0;
      produce(i, offset, value);
      if (offset < size) memory[offset] = value;
    }
  } else {
    u8* const written = written_.flags();
    const unsigned unit_shift = written_.unit_shift();
    u32 last_unit = ~u32{0};
    for (u32 i = 0; i < count; ++i) {
      u16 offset = 0;
      u8 value = 0;
      produce(i, offset, value);
      if (offset < size) {
        memory[offset] = value;
        const u32 unit = u32{offset} >> unit_shift;
        if (unit != last_unit) written[unit] = 1;
        last_unit = unit;
      }
    }
  }
  machine_.charge(u64{count} * machine_.profile().display_byte_ns);
}

}  // namespace hw
