// The roster display: names rising behind a picture, a flickering light and flashing bolts.
#pragma once

#include "hw/machine.h"

namespace roster {

// The program: builds its buffers, runs until a key is pending, returns to text mode.
void run_roster(hw::Machine& pc);

}  // namespace roster
