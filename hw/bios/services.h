// The firmware and DOS services of the emulated PC, placed at their addresses and entered in
// the interrupt vector table by `install_bios` and `install_dos`.
#pragma once

#include "hw/cpu.h"

namespace hw {

class Machine;

void install_bios(Machine& machine);
void install_dos(Machine& machine);

// INT 10h, INT 16h, INT 9 and INT 21h as native handlers (also reached through the vectors).
void bios_video_service(Machine& machine, Registers& registers);
void bios_keyboard_service(Machine& machine, Registers& registers);
void bios_keyboard_interrupt(Machine& machine, Registers& registers);
void dos_service(Machine& machine, Registers& registers);

}  // namespace hw
