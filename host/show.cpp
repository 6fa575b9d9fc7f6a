// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/show.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "host/terminal.h"
#include "host/terminal_abilities.h"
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
      const std::string reason = terminal_unusable_reason(std::getenv("TERM"));
      std::fprintf(stderr, "%s: cannot show it in the terminal: %s\n", program_name.c_str(),
                   reason.empty() ? "standard input and output must both be a terminal" : reason.c_str());
      return 1;
    }
    return run_in_terminal(run, program);
  }
  if (choice == HostChoice::window) return run_in_window(run, program);
  return run_in_window(run, program, [&run, &program]() -> std::optional<int> {
    if (!terminal_available()) {
      // A terminal that could have shown it but for TERM: say that TERM is why.
      const std::string reason = terminal_unusable_reason(std::getenv("TERM"));
      if (reason.empty() || isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return std::nullopt;
      std::fprintf(stderr, "%s: no display found, and the terminal cannot show it either: %s\n",
                   run.program_name.c_str(), reason.c_str());
      return 1;
    }
    return run_in_terminal(run, program);
  });
}

}  // namespace host
