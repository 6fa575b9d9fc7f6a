// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/window.h"

#include <cstdio>
#include <optional>
#include <string>

#include "host/present_stats.h"
#include "host/run_end.h"
#include "host/window_host.h"
#include "io/ending_signals.h"
#include "io/printable.h"

namespace host {

int run_in_window(const WindowRun& run, const std::function<void(hw::Machine&)>& program,
                  const std::function<std::optional<int>()>& without_display) {
  std::optional<PresentStats> stats;
  if (!open_run_stats(run.stats_path, run.inputs, run.program_name, stats)) return 1;

  io::DeferredStop signals{io::DeferredStop::Run::interactive};
  std::optional<WindowHost> host;
  std::optional<WindowFailure> failure;
  try {
    host.emplace(run, stats ? &*stats : nullptr);
  } catch (const WindowFailure& no_display) {
    failure = no_display;
  }
  // The window opens in the background while the machine is built and its first frames run.
  hw::Machine machine(run.profile);
  std::optional<hw::u8> exit_code;
  if (host) {
    machine.set_host(&*host);
    host->start_clock();
    exit_code = machine.run(program);
    machine.set_host(nullptr);
    failure = host->window_failure();
    host.reset();  // the window closes here, before the console is drawn
  }
  if (failure) {
    if (without_display) {
      stats.reset();  // the other way writes its own
      if (const auto code = without_display()) return *code;
    }
    std::fprintf(stderr, "%s: cannot open a window: %s; set DISPLAY or run under xvfb-run\n",
                 run.program_name.c_str(), io::printable(failure->sdl_error).c_str());
    return 1;
  }
  if (!finish_run_stats(stats, run.program_name)) return 1;

  return finish_on_console(run.program_name, machine, exit_code, io::DeferredStop::caught());
}

}  // namespace host
