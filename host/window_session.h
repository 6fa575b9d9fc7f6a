// SPDX-License-Identifier: GPL-3.0-or-later
// The watch screen: one program after another on fresh machines in a screen that stays open
// from run to run, as `retrace play --watch` shows a show again at every save. A program that
// ends leaves its last screen showing, and the run goes on until one of the ends below.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/window.h"
#include "hw/machine.h"

namespace host {

// How one run of a program in a ProgramScreen ended.
enum class RunEnd {
  interrupted,    // the `interrupt` check said so
  restart_key,    // the user pressed R (only where the screen offers it)
  window_closed,  // the user closed the window
  signalled,      // SIGINT, SIGTERM, SIGHUP or SIGQUIT; `signal` says which
};
struct RunOutcome {
  RunEnd end = RunEnd::window_closed;
  int signal = 0;
};

// A screen that runs one program after another: the window, or a headless stand-in in tests.
class ProgramScreen {
 public:
  virtual ~ProgramScreen() = default;
  // `interrupt` is asked once a frame; `on_first_frame` is called once, after the run's first
  // frame is on the screen.
  virtual RunOutcome run(const std::function<void(hw::Machine&)>& program, const std::function<bool()>& interrupt,
                         const std::function<void()>& on_first_frame) = 0;
};

// Runs `program` on `machine`; when it ends, the machine goes on showing its last screen,
// retrace after retrace, until the host stops the run.
void run_then_hold_last_screen(hw::Machine& machine, const std::function<void(hw::Machine&)>& program);

// The window as a ProgramScreen: opened once, kept open from run to run. R is a host key
// here: it ends the run with RunEnd::restart_key and never reaches the program.
class WindowSession : public ProgramScreen {
 public:
  // nullptr, with `error` set to one line, when no window can be opened.
  static std::unique_ptr<WindowSession> open(const WindowRun& run, std::string& error);
  ~WindowSession() override;
  RunOutcome run(const std::function<void(hw::Machine&)>& program, const std::function<bool()>& interrupt,
                 const std::function<void()>& on_first_frame) override;

 private:
  struct Parts;
  explicit WindowSession(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace host
