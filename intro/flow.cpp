// SPDX-License-Identifier: GPL-3.0-or-later
// The intro from start to exit, and the keyboard filter that lets only Escape, keypad minus
// and keypad plus reach the BIOS while the show runs.
#include <algorithm>

#include "hw/firmware/services.h"
#include "hw/keyboard.h"
#include "hw/pic.h"
#include "intro/intro.h"
#include "intro/program.h"

namespace intro {
Intro::Intro(hw::Machine& running_on, IntroBlocks& image_blocks)
    : machine(running_on), blocks(image_blocks), image(image_blocks.fields()) {
  machine.place_code(kKeyFilterAddress, [this](hw::Registers& r) { key_filter(*this, r); });
}

void run_intro(Intro& intro) {
  hw::Machine& machine = intro.machine;
  IntroImage& image = intro.image;

  run_pre_effect(intro);
  machine.set_video_mode(hw::kModeGraphics320x200);
  install_key_filter(intro);
  std::copy_n(intro.blocks.picture_block().palette, 768, image.live_palette);
  run_intro_effect(intro);
  image.scroll_phase = static_cast<u8>(image.glyph_width.get());

  do {
    scroll_frame(intro);
    rotate_slots(intro);
  } while (!machine.key_available());

  machine.read_key();
  remove_key_filter(intro);
  run_exit_effect(intro);
  machine.set_video_mode(hw::kModeText80x25);
  machine.text_screen().copy_from(0, intro.blocks.image, kEndScreenOffset, image.end_screen_size.get());
  machine.print_dollar_text(intro.blocks.image, kExitTextOffset);
  machine.exit_to_dos(0);
}

void install_key_filter(Intro& intro) {
  hw::Machine& machine = intro.machine;
  machine.disable_interrupts();
  // IRQ1's vector: the offset word at 0000:0024h, the segment word at 0000:0026h.
  intro.previous_key_handler = machine.vector(hw::kKeyboardInterrupt);
  machine.set_vector(hw::kKeyboardInterrupt, kKeyFilterAddress);
  machine.enable_interrupts();
}

void remove_key_filter(Intro& intro) {
  hw::Machine& machine = intro.machine;
  machine.disable_interrupts();
  machine.set_vector(hw::kKeyboardInterrupt, intro.previous_key_handler);
  machine.enable_interrupts();
}

void key_filter(Intro& intro, hw::Registers& registers) {
  hw::Machine& machine = intro.machine;
  const hw::Registers at_entry = registers;
  const u8 byte = machine.in(hw::kKeyboardData);
  // The bytes the filter passes on: the make codes (presses) of its three keys.
  const bool passed = std::any_of(kKeys.begin(), kKeys.end(), [byte](hw::KeyCode key) { return byte == key.make; });
  if (passed) {
    // Registers as they were, then on into the previous handler, which reads the byte again,
    // acknowledges it, ends the interrupt and stores the key.
    registers = at_entry;
    machine.jump_to_handler(intro.previous_key_handler, registers);
    return;
  }
  // Swallowed: acknowledge the byte to the keyboard and end the interrupt.
  const u8 port_b = machine.in(hw::kKeyboardControl);
  machine.out(hw::kKeyboardControl, static_cast<u8>(port_b | hw::kKeyboardAcknowledge));
  machine.out(hw::kKeyboardControl, port_b);
  machine.out(hw::kPicCommand, hw::kPicEndOfInterrupt);
  registers = at_entry;
}

}  // namespace intro
