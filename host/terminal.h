// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal host: the emulated PC in the terminal it was started from, for machines
// without a display (over SSH, on a console).
//
// While the program runs, the terminal is in raw mode and shows the alternate screen: the
// frame as half-block cells (host/terminal_picture.h), fitted to the terminal's size and
// redrawn at the new size whenever it changes. Only cells that changed are written, and a
// frame is written only once the previous one is out in full, so a slow terminal or link
// drops frames instead of falling behind; the program keeps its 70.086 Hz virtual pace
// whatever the terminal manages. Keys come in as the terminal reports them
// (host/terminal_keys.h), with application keypad mode on so the keypad's own keys are told
// apart, and the kitty keyboard protocol where the terminal offers it for real releases.
//
// However the run ends (the program exits, Ctrl+C, SIGINT, SIGTERM, SIGHUP, SIGQUIT, an error), the
// terminal gets back exactly the modes it had: main screen, keypad and keyboard modes,
// cursor shown, colours reset, its own termios settings. Then the DOS console output
// follows as after a window run (host/run_end.h).
#pragma once

#include <functional>

#include "host/window.h"
#include "hw/machine.h"

namespace host {

// Standard input and standard output are both a terminal, and one that can move its cursor
// (TERM is not "dumb").
bool terminal_available();

// Runs `program` on a new machine in the terminal until it ends. Returns the process exit
// code (the program's, or 128 + the signal that ended the run; Ctrl+C counts as SIGINT).
int run_in_terminal(const WindowRun& run, const std::function<void(hw::Machine&)>& program);

}  // namespace host
