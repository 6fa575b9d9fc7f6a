// SPDX-License-Identifier: GPL-3.0-or-later
// The PC at power-on: its parts reset, then the start-up that the ROM runs. The BIOS's
// handlers are placed at their addresses, their vectors entered in the interrupt vector table
// and the keyboard's part of the BIOS data area set up (an empty buffer at 0040:001Eh, no
// shift key down); DOS is loaded, and the screen left in text mode 3.
#include "hw/firmware/data_area.h"
#include "hw/firmware/services.h"
#include "hw/machine.h"

namespace hw {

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

void install_bios(Machine& machine) {
  machine.place_code(kBiosKeyboardHandlerAddress, [&machine](Registers& r) { bios_keyboard_interrupt(machine, r); });
  machine.place_code(kBiosVideoServiceAddress, [&machine](Registers& r) { bios_video_service(machine, r); });
  machine.place_code(kBiosKeyboardServiceAddress, [&machine](Registers& r) { bios_keyboard_service(machine, r); });
  machine.set_vector(kKeyboardInterrupt, kBiosKeyboardHandlerAddress);
  machine.set_vector(kVideoInterrupt, kBiosVideoServiceAddress);
  machine.set_vector(kKeyboardServiceInterrupt, kBiosKeyboardServiceAddress);
  machine.poke_word(bda::kSegment, bda::kBufferStart, bda::kKeyboardBuffer);
  machine.poke_word(bda::kSegment, bda::kBufferEndPointer, bda::kKeyboardBufferEnd);
  machine.poke_word(bda::kSegment, bda::kKeyboardHead, bda::kKeyboardBuffer);
  machine.poke_word(bda::kSegment, bda::kKeyboardTail, bda::kKeyboardBuffer);
  machine.poke(bda::kSegment, bda::kShiftFlags, 0);
}

}  // namespace hw
