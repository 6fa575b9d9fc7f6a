// SPDX-License-Identifier: GPL-3.0-or-later
// The window host: the emulated PC in a real SDL2 window, with the terminal it was started
// from as the DOS console. Its parts: host/window_output.h (SDL, the window and the drawing),
// host/window_input.h (events and keys), host/window_host.h (the hw::Host that paces frames
// between them) and host/window_session.h (the watch screen, kept open from run to run).
//
// The window shows the screen as the emulated VGA draws it (320 x 400 in mode 13h, 720 x 400
// in text mode) at 4:3 with black bars, scaled crisply: nearest neighbour up to a whole
// multiple of the screen, then linear filtering to the window's size, so whole-number scales
// stay sharp. Frames are presented at their virtual time on the
// steady clock (the display's 70.086 Hz), sleeping between them, never spinning. Alt+Enter
// toggles fullscreen and never reaches the program; closing the window ends the run with exit
// code 0; SIGINT, SIGTERM, SIGHUP and SIGQUIT end it with 128 + the signal's number. When the program
// itself ends, the window closes and the text screen it left is drawn into the terminal.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "hw/machine.h"
#include "io/input_file.h"

namespace host {

struct WindowRun {
  std::string title;
  hw::MachineProfile profile;
  std::string stats_path;  // when set, every present's wall-clock time (host/present_stats.h) goes here
  const io::InputsRead* inputs = nullptr;  // the files the run read, which stats_path must not name
  std::string program_name = "retrace";  // names the program in its error messages
};

// Runs `program` on a new machine in a window until it ends or the window is closed, then
// draws the text screen it left into the terminal. Returns the process exit code. When no
// window can be opened, `without_display` (if given) may show the run another way and give
// its exit code, or give nullopt to have the missing display reported as usual.
int run_in_window(const WindowRun& run, const std::function<void(hw::Machine&)>& program,
                  const std::function<std::optional<int>()>& without_display = {});

}  // namespace host
