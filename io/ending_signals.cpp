#include "io/ending_signals.h"

#include <unistd.h>

#include <csignal>

#include "io/temporaries.h"

namespace io {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

volatile std::sig_atomic_t g_deferring = 0;
volatile std::sig_atomic_t g_caught = 0;

extern "C" void on_ending_signal(int number) {
  if (g_deferring != 0 && g_caught == 0 && number != SIGPIPE) {
    g_caught = number;
    return;
  }
  remove_temporaries_now();
  ::_exit(128 + number);
}

}  // namespace

void install_ending_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  for (const int number : kEndingSignals) sigaddset(&action.sa_mask, number);
  for (const int number : kEndingSignals) {
    struct sigaction before {};
    if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
  }
}

DeferredStop::DeferredStop() {
  g_caught = 0;
  g_deferring = 1;
}

DeferredStop::~DeferredStop() { g_deferring = 0; }

int DeferredStop::caught() { return g_caught; }

}  // namespace io
