// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/ending_signals.h"

#include <unistd.h>

#include <csignal>

#include "io/temporaries.h"

namespace io {
namespace {

// The ending signals, and whether a run that stops at a moment of its own may take them as a
// request to stop: SIGPIPE says that whoever read an output has gone, so it always ends.
struct EndingSignal {
  int number;
  const char* name;
  bool deferrable;
};
constexpr EndingSignal kEndingSignals[] = {
    {SIGINT, "SIGINT", true},   {SIGTERM, "SIGTERM", true}, {SIGHUP, "SIGHUP", true},
    {SIGQUIT, "SIGQUIT", true}, {SIGPIPE, "SIGPIPE", false},
};

// What the handler does with a deferrable signal: end the process, or note it.
constexpr int kEndAtOnce = 0, kNoteFirst = 1, kNoteEvery = 2;

// The handler can interrupt ordinary code between two instructions, so what the two share is kept
// in volatile sig_atomic_t, which is read and written whole.
volatile std::sig_atomic_t g_run = kEndAtOnce;
volatile std::sig_atomic_t g_caught = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_suspend = 0;
volatile std::sig_atomic_t g_continued = 0;
char g_command[64] = "retrace";

// Measures the text by hand and calls write(2) directly, because a handler may interrupt stdio
// while its buffers are half updated.
void write_text(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  (void)!::write(STDERR_FILENO, text, length);
}

// Removes the temporaries before printing, so the line is already true when it appears. _exit
// skips atexit functions and stdio flushing, neither of which may run in a handler; SIGTERM (15)
// gives status 143.
[[noreturn]] void end_now(int number) {
  remove_temporaries_now();
  // Whoever reads standard error may be what went away (SIGPIPE): then no line.
  if (number != SIGPIPE) {
    write_text(g_command);
    write_text(": stopped by ");
    write_text(ending_signal_name(number));
    write_text("; nothing half-written is left\n");
  }
  ::_exit(128 + number);
}

extern "C" void on_signal(int number) {
  if (number == SIGWINCH) {
    g_resized = 1;
    return;
  }
  if (number == SIGTSTP) {
    g_suspend = 1;
    return;
  }
  if (number == SIGCONT) {
    g_continued = 1;
    return;
  }
  const bool deferrable = number != SIGPIPE;
  // Under kNoteFirst a first SIGINT finds g_caught at 0, stores 2 and returns; a second one finds
  // 2 and falls through to end_now(), with status 130.
  if (deferrable && (g_run == kNoteEvery || (g_run == kNoteFirst && g_caught == 0))) {
    g_caught = number;
    return;
  }
  end_now(number);
}

struct sigaction handler_action() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // Blocks the other ending signals while the handler runs, so that none of them can interrupt the
  // clean-up in end_now().
  for (const EndingSignal& s : kEndingSignals) sigaddset(&action.sa_mask, s.number);
  return action;
}

}  // namespace

void install_ending_signal_handlers() {
  const struct sigaction action = handler_action();
  for (const EndingSignal& s : kEndingSignals) {
    struct sigaction before {};
    if (sigaction(s.number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(s.number, &action, nullptr);
  }
}

void name_command_for_signals(const char* command) {
  std::size_t i = 0;
  // Stops at 63 characters, which keeps the last byte for the terminator; a longer name is cut.
  for (; command[i] != '\0' && i + 1 < sizeof g_command; ++i) g_command[i] = command[i];
  g_command[i] = '\0';
}

const char* ending_signal_name(int number) {
  for (const EndingSignal& s : kEndingSignals) {
    if (s.number == number) return s.name;
  }
  return "a signal";
}

// Saves the mode in force before changing it, so the destructor can return to it. A capture run
// replaces no handlers and so relies on install_ending_signal_handlers() having been called.
DeferredStop::DeferredStop(Run run) : previous_run_(g_run) {
  g_caught = 0;
  g_resized = 0;
  g_suspend = 0;
  g_continued = 0;
  if (run == Run::capture) {
    g_run = kNoteFirst;
    return;
  }
  // Set before the handlers go in, so a signal that arrives straight after sigaction() is noted
  // instead of ending the process.
  g_run = kNoteEvery;
  const struct sigaction action = handler_action();
  for (const EndingSignal& s : kEndingSignals) {
    if (!s.deferrable) continue;
    numbers_[installed_] = s.number;
    sigaction(s.number, &action, &previous_[installed_]);
    ++installed_;
  }
  if (run == Run::terminal) {
    // With the four deferrable signals these make seven entries, which fit the eight slots of
    // numbers_ and previous_.
    for (const int number : {SIGWINCH, SIGTSTP, SIGCONT}) {
      numbers_[installed_] = number;
      sigaction(number, &action, &previous_[installed_]);
      ++installed_;
    }
  }
}

DeferredStop::~DeferredStop() {
  while (installed_ > 0) {
    --installed_;
    sigaction(numbers_[installed_], &previous_[installed_], nullptr);
  }
  g_run = previous_run_;
}

int DeferredStop::caught() { return g_caught; }

bool DeferredStop::take_resize() {
  // Several resizes between two calls count as one, since the flag holds no number.
  if (g_resized == 0) return false;
  g_resized = 0;
  return true;
}

bool DeferredStop::take_suspend() {
  if (g_suspend == 0) return false;
  g_suspend = 0;
  return true;
}

bool DeferredStop::take_continued() {
  if (g_continued == 0) return false;
  g_continued = 0;
  return true;
}

void DeferredStop::stop_process() {
  struct sigaction noting {}, stop_action {};
  stop_action.sa_handler = SIG_DFL;
  sigemptyset(&stop_action.sa_mask);
  sigaction(SIGTSTP, &stop_action, &noting);
  sigset_t tstp, before;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  // A blocked SIGTSTP would only stay pending, and raise() would return without stopping the
  // process.
  sigprocmask(SIG_UNBLOCK, &tstp, &before);
  ::raise(SIGTSTP);  // the process stops here, and goes on here after SIGCONT
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &noting, nullptr);
  // Drops a suspend request noted before the stop, so the host does not stop a second time for it;
  // g_continued is left for take_continued().
  g_suspend = 0;
}

}  // namespace io
