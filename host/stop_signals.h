// The signals that end an interactive run: SIGINT, SIGTERM, SIGHUP and SIGQUIT. While a StopSignals
// lives each only notes itself, and the window or terminal host ends the run at its next
// frame, a fraction of a frame later, so the screen and the terminal are put back in order.
// The handlers are installed without SA_RESTART, so that a wait for input returns at once;
// the previous handlers come back when it goes (io/ending_signals.h: the ones that remove
// temporary files and exit). A capture defers its stop with io::DeferredStop instead.
#pragma once

#include <csignal>
#include <cstddef>

namespace host {

class StopSignals {
 public:
  // `note_resize`: SIGWINCH too, for a host that lays its picture out again at a new size.
  explicit StopSignals(bool note_resize = false);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that asked to stop, or 0.
  static int caught();
  // Whether SIGWINCH came since the last call.
  static bool take_resize();

 private:
  // The signals handled here and the handlers they had before, restored in reverse order.
  int numbers_[5] = {};
  struct sigaction previous_[5] = {};
  std::size_t installed_ = 0;
};

}  // namespace host
