// The signals that end a run: SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE, handled alike in
// every command so that no temporary file or folder outlives the process.
//
// install_ending_signal_handlers(), at the start of main: from then on each of them removes
// every temporary that io has open, says so in one line on standard error ("retrace build:
// stopped by SIGTERM; nothing half-written is left") and exits with 128 + the signal. A signal the process was
// started with ignored (nohup ignores SIGHUP; a shell may ignore SIGINT for a job in the
// background, or SIGPIPE) stays ignored. The handlers are installed without SA_RESTART, so a
// blocking call (opening a FIFO that has no reader yet) ends with them too.
//
// A run that can stop at a moment of its own and finish its outputs (a capture stops after
// the frame in hand) holds a DeferredStop while it runs: then the first INT, TERM, HUP or QUIT
// only notes itself, and the run asks caught() at each frame. A second one ends the process
// at once as above, and so does SIGPIPE (whoever read an output has gone).
#pragma once

namespace io {

void install_ending_signal_handlers();
// The name the line starts with ("retrace build"); "retrace" until it is set.
void name_command_for_signals(const char* command);
// "SIGINT", "SIGTERM", ... for the ending signals, "a signal" for any other.
const char* ending_signal_name(int number);

class DeferredStop {
 public:
  DeferredStop();
  ~DeferredStop();
  DeferredStop(const DeferredStop&) = delete;
  DeferredStop& operator=(const DeferredStop&) = delete;

  // The signal that asked to stop, or 0.
  static int caught();
};

}  // namespace io
