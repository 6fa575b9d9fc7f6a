#include "roster/roster.h"

namespace roster {

void run_roster(hw::Machine& pc) {
  pc.set_video_mode(hw::kModeGraphics320x200);
  while (!pc.runtime().key_pressed()) pc.runtime().delay_ms(5);
  pc.set_video_mode(hw::kModeText80x25);
  pc.runtime().halt();
}

}  // namespace roster
