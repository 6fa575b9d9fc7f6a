// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/window_session.h"

#include <optional>

#include "host/window_host.h"
#include "io/ending_signals.h"

namespace host {

// Plays programs one after another in a window that outlives them, each on a new machine. open()
// makes the window or fills in the error; run() ties the host to the machine, plays the program
// and then asks the host why it stopped. A program that ends by itself is followed by an endless
// wait for retraces, so the last screen stays up until the host stops the run.
void run_then_hold_last_screen(hw::Machine& machine, const std::function<void(hw::Machine&)>& program) {
  if (!machine.run(program)) return;  // the host stopped it
  machine.run([](hw::Machine& pc) {
    for (;;) pc.wait_retrace();
  });
}

struct WindowSession::Parts {
  io::DeferredStop signals{io::DeferredStop::Run::interactive};
  std::optional<WindowHost> host;
};

WindowSession::WindowSession(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
WindowSession::~WindowSession() = default;

std::unique_ptr<WindowSession> WindowSession::open(const WindowRun& run, std::string& error) {
  auto parts = std::make_unique<Parts>();
  try {
    parts->host.emplace(run, nullptr);
    // The window opens in the background, so its failure surfaces only at this wait.
    parts->host->wait_until_open();
  } catch (const WindowFailure& failure) {
    error = "cannot open a window: " + failure.sdl_error + "; set DISPLAY or run under xvfb-run";
    return nullptr;
  }
  return std::unique_ptr<WindowSession>(new WindowSession(std::move(parts)));
}

RunOutcome WindowSession::run(const std::function<void(hw::Machine&)>& program, const std::function<bool()>& interrupt,
                              const std::function<void()>& on_first_frame) {
  WindowHost& host = *parts_->host;
  hw::Machine machine{hw::MachineProfile{}};
  machine.set_host(&host);
  // The host keeps just the addresses: both functions must live until the run is over.
  host.watch_run(&interrupt, &on_first_frame);
  host.start_clock();
  run_then_hold_last_screen(machine, program);
  machine.set_host(nullptr);
  // Several reasons can hold at once; a signal outranks a closed window, and that outranks R.
  if (const int number = io::DeferredStop::caught(); number != 0) return {RunEnd::signalled, number};
  if (host.window_closed()) return {RunEnd::window_closed, 0};
  if (host.restart_key_pressed()) return {RunEnd::restart_key, 0};
  return {RunEnd::interrupted, 0};
}

}  // namespace host
