// SPDX-License-Identifier: GPL-3.0-or-later
// The signals that end a run: SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE, handled alike in
// every command so that no temporary file or folder outlives the process. One handler takes
// them all; what it does depends on what the process is doing.
//
// install_ending_signal_handlers(), at the start of main: from then on each of them removes
// every temporary that io has open, says so in one line on standard error ("retrace build:
// stopped by SIGTERM; nothing half-written is left") and exits with 128 + the signal. A signal
// the process was started with ignored (nohup ignores SIGHUP; a shell may ignore SIGINT for a
// job in the background, or SIGPIPE) stays ignored. The handlers are installed without
// SA_RESTART, so a blocking call (opening a FIFO that has no reader yet, a wait for input)
// ends with them too.
//
// A run that stops at a moment of its own holds a DeferredStop while it runs, and asks
// caught() at each frame:
// - a capture (it stops after the frame in hand and finishes its outputs): the first INT,
//   TERM, HUP or QUIT only notes itself; a second one ends the process at once as above, and
//   so does SIGPIPE (whoever read an output has gone);
// - an interactive run (the window, the terminal): every INT, TERM, HUP and QUIT only notes
//   itself, the latest one counting, and the host ends the run at its next frame, a fraction
//   of a frame later, so that the screen and the terminal are always put back in order. The
//   handler is installed for these four while it lives, whatever they had before, and the
//   previous handlers come back when it goes.
// - the terminal host (Run::terminal), as an interactive run, and also: SIGWINCH is noted,
//   for a host that lays its picture out again at the new size; SIGTSTP (Ctrl+Z from the
//   shell's job control, or kill -TSTP) is noted, so that the host puts the terminal back
//   before it stops the process with stop_process(); SIGCONT is noted, so that a process
//   stopped by SIGSTOP, which it cannot catch, draws its screen anew when it goes on.
#pragma once

#include <csignal>
#include <cstddef>

namespace io {

void install_ending_signal_handlers();
// The name the line starts with ("retrace build"); "retrace" until it is set.
void name_command_for_signals(const char* command);
// "SIGINT", "SIGTERM", ... for the ending signals, "a signal" for any other.
const char* ending_signal_name(int number);

class DeferredStop {
 public:
  enum class Run { capture, interactive, terminal };
  explicit DeferredStop(Run run = Run::capture);
  ~DeferredStop();
  DeferredStop(const DeferredStop&) = delete;
  DeferredStop& operator=(const DeferredStop&) = delete;

  // The signal that asked to stop, or 0.
  static int caught();
  // Whether SIGWINCH came since the last call (Run::terminal).
  static bool take_resize();
  // Whether SIGTSTP asked to stop, and whether SIGCONT came, since the last call (Run::terminal).
  static bool take_suspend();
  static bool take_continued();
  // Stops the process as SIGTSTP's own action would, so that the shell sees it stopped;
  // returns once SIGCONT has it go on (`fg`, `bg`). The noting handler is back by then.
  static void stop_process();

 private:
  int previous_run_;
  // The handlers an interactive run replaced, put back in reverse order.
  int numbers_[8] = {};
  struct sigaction previous_[8] = {};
  std::size_t installed_ = 0;
};

}  // namespace io
