// SPDX-License-Identifier: GPL-3.0-or-later
// The DOS console once a run is over, the same after every host: what DOS printed while no
// text screen showed it, then the text screen the program left (if it ended in text mode),
// with the terminal cursor where the emulated cursor stands.
#pragma once

#include <optional>
#include <string>

#include "host/console.h"
#include "hw/machine.h"

namespace host {

// `exit_code` is the program's (nullopt when the host stopped the run); `stop_signal` the
// signal that ended it, or 0. Returns the process exit code: 128 + the signal after a
// signal, with nothing drawn; 0 for a run the user closed; 1 when the end screen could not
// be written (one line naming `program_name` says why); else the program's own.
// `terminal_output`: how the terminal host found the terminal can show colour (else COLORTERM,
// TERM and NO_COLOR say).
int finish_on_console(const std::string& program_name, const hw::Machine& machine, std::optional<hw::u8> exit_code,
                      int stop_signal, std::optional<ConsoleOutput> terminal_output = std::nullopt);

}  // namespace host
