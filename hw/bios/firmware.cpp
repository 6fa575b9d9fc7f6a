// The firmware at power-on: the BIOS's handlers placed at their addresses, their vectors
// entered in the interrupt vector table, and the keyboard's part of the BIOS data area set up
// (an empty buffer at 0040:001Eh, no shift key down).
#include "hw/bios/data_area.h"
#include "hw/bios/services.h"
#include "hw/machine.h"

namespace hw {

void install_bios(Machine& m) {
  m.place_code(kBiosKeyboardHandlerAddress, [&m](Registers& r) { bios_keyboard_interrupt(m, r); });
  m.place_code(kBiosVideoServiceAddress, [&m](Registers& r) { bios_video_service(m, r); });
  m.place_code(kBiosKeyboardServiceAddress, [&m](Registers& r) { bios_keyboard_service(m, r); });
  m.set_vector(kKeyboardInterrupt, kBiosKeyboardHandlerAddress);
  m.set_vector(kVideoInterrupt, kBiosVideoServiceAddress);
  m.set_vector(kKeyboardServiceInterrupt, kBiosKeyboardServiceAddress);
  m.poke_word(bda::kSegment, bda::kBufferStart, bda::kKeyboardBuffer);
  m.poke_word(bda::kSegment, bda::kBufferEndPointer, bda::kKeyboardBufferEnd);
  m.poke_word(bda::kSegment, bda::kKeyboardHead, bda::kKeyboardBuffer);
  m.poke_word(bda::kSegment, bda::kKeyboardTail, bda::kKeyboardBuffer);
  m.poke(bda::kSegment, bda::kShiftFlags, 0);
}

}  // namespace hw
