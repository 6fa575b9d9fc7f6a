// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated PC: one virtual clock, the devices on their ports, memory, the interrupt path,
// and the operations that the programs call (the BIOS and DOS services named as the programs
// know them). The services themselves, and the start-up at power-on that installs them, are
// the firmware's (hw/firmware); so are the calls into them and the readers of the BIOS data
// area below (hw/firmware/service_calls.cpp). Nothing else here knows the firmware.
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
// by throwing `HostStop` from `present` (hw/host_interface.h). `Machine::run` catches both.
//
// The operations the programs call are made as the programs made them, an INT with its
// registers (hw/firmware/service_calls.cpp) or the OUTs to the VGA (hw/register_operations.cpp);
// the CPU's windows onto display and text memory are hw/display_window.h.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "hw/cpu.h"
#include "hw/display_window.h"
#include "hw/host_interface.h"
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

// Conventional memory: 1 MiB, the vector table and BIOS data area in its first bytes.
inline constexpr std::size_t kConventionalMemoryBytes = 1u << 20;

struct DosState {
  std::vector<u8> output;            // every byte written through DOS, in order
  std::vector<u8> off_screen_output; // bytes written while no text mode was showing
};

class Machine : private KeyInput {
 public:
  // Power-on: the parts reset and the firmware started (hw/firmware/power_on.cpp).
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
  void set_cursor_position(u8 row, u8 col);  // of page 0, in text mode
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

  // Conventional memory (kConventionalMemoryBytes).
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

// DisplayWindow's single-byte write and scattered write are the sprites' inner loops, so they
// are inline, here where the Machine they charge is complete.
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
