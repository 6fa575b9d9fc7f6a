// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware at power-on: the BIOS's handlers placed at their addresses, their vectors
// entered in the interrupt vector table, and the keyboard's part of the BIOS data area set up
// (an empty buffer at 0040:001Eh, no shift key down).
#include "hw/bios/data_area.h"
#include "hw/bios/services.h"
#include "hw/machine.h"

namespace hw {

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
