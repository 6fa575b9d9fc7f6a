// SPDX-License-Identifier: GPL-3.0-or-later
// Which host shows a program run by intro, roster or retrace play.
//
// The window when a display can be opened; when none can and standard input and output are
// a terminal, the terminal. RETRACE_HOST=terminal (or `force_terminal`, retrace play's
// --terminal) goes straight to the terminal; RETRACE_HOST=window never falls back on it, so
// that a missing display is one line and exit 1, as a script that needs the window wants.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/window.h"
#include "hw/machine.h"

namespace host {

enum class HostChoice { automatic, window, terminal };

// RETRACE_HOST's value as a choice: unset or empty is automatic; nullopt for anything but
// "window" or "terminal".
std::optional<HostChoice> host_choice_from(const char* retrace_host);

// Returns the process exit code; error lines start with run.program_name.
int run_show(const WindowRun& run, const std::function<void(hw::Machine&)>& program, bool force_terminal = false);

}  // namespace host
