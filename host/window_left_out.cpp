// SPDX-License-Identifier: GPL-3.0-or-later
// The window host in a build without SDL2 (RETRACE_WINDOW=OFF): no window ever opens. A run
// that may fall back on the terminal does so; any other says in one line what is missing.
#include <cstdio>

#include "host/window.h"
#include "host/window_session.h"

namespace host {
namespace {

constexpr const char* kNoWindow = "cannot open a window: this build has none (RETRACE_WINDOW=OFF)";

}  // namespace

int run_in_window(const WindowRun& run, const std::function<void(hw::Machine&)>&,
                  const std::function<std::optional<int>()>& without_display) {
  if (without_display) {
    if (const auto code = without_display()) return *code;
  }
  std::fprintf(stderr, "%s: %s; run it in a terminal\n", run.program_name.c_str(), kNoWindow);
  return 1;
}

struct WindowSession::Parts {};

WindowSession::WindowSession(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
WindowSession::~WindowSession() = default;

std::unique_ptr<WindowSession> WindowSession::open(const WindowRun&, std::string& error) {
  error = kNoWindow;
  return nullptr;
}

RunOutcome WindowSession::run(const std::function<void(hw::Machine&)>&, const std::function<bool()>&,
                              const std::function<void()>&) {
  return {};  // never reached: open() makes no session
}

}  // namespace host
