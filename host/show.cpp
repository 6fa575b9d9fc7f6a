// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/show.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/terminal.h"
#include "io/printable.h"

namespace host {

std::optional<HostChoice> host_choice_from(const char* retrace_host) {
  if (retrace_host == nullptr || *retrace_host == '\0') return HostChoice::automatic;
  if (std::strcmp(retrace_host, "window") == 0) return HostChoice::window;
  if (std::strcmp(retrace_host, "terminal") == 0) return HostChoice::terminal;
  return std::nullopt;
}

int run_show(const WindowRun& run, const std::function<void(hw::Machine&)>& program, bool force_terminal) {
  const std::string& program_name = run.program_name;
  const char* setting = std::getenv("RETRACE_HOST");
  std::optional<HostChoice> choice = host_choice_from(setting);
  if (!choice) {
    std::fprintf(stderr, "%s: RETRACE_HOST is \"%s\"; it can be window or terminal\n", program_name.c_str(),
                 io::printable(setting).c_str());
    return 2;
  }
  if (force_terminal) choice = HostChoice::terminal;
  if (choice == HostChoice::terminal) {
    if (!terminal_available()) {
      std::fprintf(stderr,
                   "%s: cannot show it in the terminal: standard input and output must both be a terminal, and TERM "
                   "not dumb\n",
                   program_name.c_str());
      return 1;
    }
    return run_in_terminal(run, program);
  }
  if (choice == HostChoice::window) return run_in_window(run, program);
  return run_in_window(run, program, [&run, &program]() -> std::optional<int> {
    if (!terminal_available()) return std::nullopt;
    return run_in_terminal(run, program);
  });
}

}  // namespace host
