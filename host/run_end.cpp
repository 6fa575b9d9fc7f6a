// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/run_end.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "host/console.h"

namespace host {

namespace {

// The console output goes out in one piece; a failure (a full disk, a closed pipe) is the
// reason, empty when all was written.
std::string write_console(const std::string& text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return std::strerror(errno);
  if (std::fflush(stdout) != 0) return std::strerror(errno);
  return {};
}

}  // namespace

int finish_on_console(const std::string& program_name, const hw::Machine& machine, std::optional<hw::u8> exit_code,
                      int stop_signal, std::optional<ConsoleOutput> terminal_output) {
  if (stop_signal != 0) {
    if (isatty(STDOUT_FILENO)) write_console("\x1b[0m\x1b[?25h");
    return 128 + stop_signal;
  }
  if (!exit_code) return 0;  // the window was closed: the terminal stays as it was

  // The console: first what DOS printed while no text screen showed it, then the text
  // screen as the program left it, if it ended in text mode.
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  std::string text = dos_output_as_text(machine.dos().off_screen_output);
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  if (machine.vga().mode() == hw::kModeText80x25) {
    const auto& cells = machine.vga().text_memory();
    const ConsoleOutput output =
        !terminal ? ConsoleOutput::plain
        : terminal_output ? *terminal_output
                          : console_output_for(colour_wanted(std::getenv("TERM"), std::getenv("NO_COLOR")), std::getenv("COLORTERM"));
    int columns = 80;
    if (winsize size{}; terminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) columns = size.ws_col;
    text += draw_text_screen(std::span<const hw::u8>(cells.data(), hw::kTextScreenBytes), machine.cursor_row(),
                             machine.cursor_col(), machine.vga().dac().state().colours, output, columns);
  }
  if (const std::string failure = write_console(text); !failure.empty()) {
    std::fprintf(stderr, "%s: cannot write the end screen to standard output: %s\n", program_name.c_str(),
                 failure.c_str());
    return 1;
  }
  return *exit_code;
}

}  // namespace host
