// SPDX-License-Identifier: GPL-3.0-or-later
// The window as an hw::Host: each frame drawn (host/window_output.h) and shown when the wall
// clock reaches its virtual time (host/frame_pacer.h), sleeping between frames, never
// spinning; then the window's events taken (host/window_input.h). A caught ending signal, a
// closed window or the watch screen's R ends the run at the next frame.
#pragma once

#include <functional>
#include <optional>

#include "host/frame_pacer.h"
#include "host/present_stats.h"
#include "host/window.h"
#include "host/window_input.h"
#include "host/window_output.h"
#include "hw/machine.h"

namespace host {

class WindowHost : public hw::Host {
 public:
  // Starts SDL and the opening of the window, hidden until its first picture; the first
  // frame to be shown waits for it. Throws WindowFailure when SDL finds no display. `stats`,
  // when given, hears of every present.
  WindowHost(const WindowRun& run, PresentStats* stats);

  // Waits until the window is open. Throws WindowFailure when it could not be.
  void wait_until_open() { output_.wait_until_open(); }
  // Once a run is over: why the window could not be opened, when it could not. A frame that
  // found it so ended the run.
  std::optional<WindowFailure> window_failure();

  // The next frame is a run's first: it is shown at once, and the pacing runs on from it.
  void start_clock() { first_frame_of_run_ = true; }

  // For a run on the watch screen: R becomes a host key, `interrupt` is asked every frame,
  // and `on_first_frame` hears when the first frame has been shown.
  void watch_run(const std::function<bool()>* interrupt, const std::function<void()>* on_first_frame);
  bool restart_key_pressed() const { return input_.restart_key_pressed(); }
  bool interrupted() const { return interrupted_; }
  bool window_closed() const { return input_.window_closed(); }

  void present(const hw::Frame& frame, hw::KeyInput& keys) override;

 private:
  bool holds_back_blank(const hw::Frame& frame);
  void show_first_frame(const hw::Frame& frame);
  void show_when_due(const hw::Frame& frame);
  void log_present();

  WindowOutput output_;
  WindowInput input_;
  FramePacer pacer_;
  PresentStats* stats_;
  int blank_frames_held_ = 0;  // black frames left out before the window first appeared
  bool first_frame_of_run_ = true;
  bool interrupted_ = false;
  const std::function<bool()>* interrupt_ = nullptr;
  const std::function<void()>* on_first_frame_ = nullptr;
  hw::u64 frames_shown_ = 0;
};

}  // namespace host
