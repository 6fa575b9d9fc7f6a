#include "io/ending_signals.h"

#include <unistd.h>

#include <csignal>

#include "io/temporaries.h"

namespace io {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

volatile std::sig_atomic_t g_deferring = 0;
volatile std::sig_atomic_t g_caught = 0;
char g_command[64] = "retrace";

void write_text(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  (void)!::write(STDERR_FILENO, text, length);
}

extern "C" void on_ending_signal(int number) {
  if (g_deferring != 0 && g_caught == 0 && number != SIGPIPE) {
    g_caught = number;
    return;
  }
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

void name_command_for_signals(const char* command) {
  std::size_t i = 0;
  for (; command[i] != '\0' && i + 1 < sizeof g_command; ++i) g_command[i] = command[i];
  g_command[i] = '\0';
}

const char* ending_signal_name(int number) {
  switch (number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGPIPE: return "SIGPIPE";
    default: return "a signal";
  }
}

DeferredStop::DeferredStop() {
  g_caught = 0;
  g_deferring = 1;
}

DeferredStop::~DeferredStop() { g_deferring = 0; }

int DeferredStop::caught() { return g_caught; }

}  // namespace io
