#include "host/stop_signals.h"

#include <initializer_list>

namespace host {

namespace {

volatile std::sig_atomic_t g_stop_signal = 0;
volatile std::sig_atomic_t g_resized = 0;

extern "C" void note_signal(int number) {
  if (number == SIGWINCH) g_resized = 1;
  else g_stop_signal = number;
}

}  // namespace

StopSignals::StopSignals(bool note_resize) {
  g_stop_signal = 0;
  g_resized = 0;
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH}) {
    if (number == SIGWINCH && !note_resize) continue;
    numbers_[installed_] = number;
    sigaction(number, &action, &previous_[installed_]);
    ++installed_;
  }
}

StopSignals::~StopSignals() {
  while (installed_ > 0) {
    --installed_;
    sigaction(numbers_[installed_], &previous_[installed_], nullptr);
  }
}

int StopSignals::caught() { return g_stop_signal; }

bool StopSignals::take_resize() {
  if (g_resized == 0) return false;
  g_resized = 0;
  return true;
}

}  // namespace host
