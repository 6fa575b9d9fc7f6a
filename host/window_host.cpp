// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/window_host.h"

#include <thread>

#include "io/ending_signals.h"

namespace host {

namespace {

// A show's first frames can be wholly black: the intro and the roster set their mode, and their
// picture arrives only after the first retrace. A window not yet shown stays hidden over up to
// this many such frames (a tenth of a second), so that it appears with the show's first
// picture; the pacing then runs on from the frame it appears with.
constexpr int kBlankStartFrames = 7;

}  // namespace

WindowHost::WindowHost(const WindowRun& run, PresentStats* stats) : output_(run.title), stats_(stats) {}

void WindowHost::watch_run(const std::function<bool()>* interrupt, const std::function<void()>* on_first_frame) {
  input_.start_run(/*restart_key=*/true);
  interrupt_ = interrupt;
  on_first_frame_ = on_first_frame;
  interrupted_ = false;
  frames_shown_ = 0;
}

std::optional<WindowFailure> WindowHost::window_failure() {
  try {
    output_.wait_until_open();
  } catch (const WindowFailure& failure) {
    return failure;
  }
  return std::nullopt;
}

void WindowHost::present(const hw::Frame& frame, hw::KeyInput& keys) {
  if (io::DeferredStop::caught() != 0) throw hw::HostStop{};
  const bool held_back = first_frame_of_run_ && !output_.shown() && holds_back_blank(frame);
  if (held_back) {
    // Nothing to show yet; the window stays hidden, and may still be opening.
  } else {
    if (!output_.is_open() && window_failure()) throw hw::HostStop{};  // the run's owner asks why
    output_.prepare(frame);
    if (first_frame_of_run_) show_first_frame(frame);
    else show_when_due(frame);
  }

  if (!held_back && ++frames_shown_ == 1 && on_first_frame_ != nullptr && *on_first_frame_) (*on_first_frame_)();

  if (output_.is_open()) input_.pump(keys, output_);
  if (input_.window_closed() || io::DeferredStop::caught() != 0 || input_.restart_key_pressed()) {
    throw hw::HostStop{};
  }
  if (interrupt_ != nullptr && *interrupt_ && (*interrupt_)()) {
    interrupted_ = true;
    throw hw::HostStop{};
  }
}

// Whether this frame is black from edge to edge and may be left out (kBlankStartFrames); it
// is not drawn, so it needs no window yet.
bool WindowHost::holds_back_blank(const hw::Frame& frame) {
  if (blank_frames_held_ >= kBlankStartFrames) return false;
  output_.take_picture(frame);
  if (!output_.picture_is_black()) return false;
  ++blank_frames_held_;
  return true;
}

// The window appears with its first frame already in it, as soon as that frame is drawn,
// and the pacing runs on from that moment.
void WindowHost::show_first_frame(const hw::Frame& frame) {
  output_.show();
  first_frame_of_run_ = false;
  output_.send_to_display();
  log_present();
  pacer_.anchor(steady_clock_now(), frame.t_ns());
  output_.hide_cursor();
}

// The frame goes to the display when the wall clock reaches its virtual time.
void WindowHost::show_when_due(const hw::Frame& frame) {
  const FramePacer::HostTime now = steady_clock_now();
  if (!pacer_.reanchor_if_behind(now, frame.t_ns()) && pacer_.due(frame.t_ns()) > now) {
    std::this_thread::sleep_until(on_steady_clock(pacer_.due(frame.t_ns())));
  }
  output_.send_to_display();
  log_present();
}

void WindowHost::log_present() {
  if (stats_ != nullptr) stats_->note_present();
}

}  // namespace host
