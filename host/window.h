// The window host: the emulated PC in a real SDL2 window, with the terminal it was started
// from as the DOS console.
#pragma once

#include <functional>
#include <string>

#include "hw/machine.h"

namespace host {

struct WindowRun {
  std::string title;
  hw::MachineProfile profile;
  std::string stats_path;  // when set, the wall-clock time of every present is written here
};

// Runs `program` on a new machine in a window until it ends or the window is closed, then
// draws the text screen it left into the terminal. Returns the process exit code.
int run_in_window(const WindowRun& run, const std::function<void(hw::Machine&)>& program);

}  // namespace host
