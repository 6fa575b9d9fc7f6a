// SPDX-License-Identifier: GPL-3.0-or-later
// What each ending signal does: outside a run, in a capture (io::DeferredStop::Run::capture)
// and in an interactive run, each case in a child process of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "io/ending_signals.h"

namespace {

using StopRun = io::DeferredStop::Run;

struct Ending {
  int exit_code = -1;
  std::string error_output;
};

// In a child with the ending handlers installed: raises `signals` one after another while a
// DeferredStop of `run` lives (none when `run` is empty), then exits with the signal caught(),
// or 100 + it when SIGWINCH was taken as a resize.
Ending raise_in_child(std::optional<StopRun> run, const std::vector<int>& signals) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[0]);
    io::install_ending_signal_handlers();
    io::name_command_for_signals("retrace test");
    std::optional<io::DeferredStop> stop;
    if (run) stop.emplace(*run);
    for (const int number : signals) std::raise(number);
    const int caught = io::DeferredStop::caught();
    ::_exit(io::DeferredStop::take_resize() ? 100 + caught : caught);
  }
  ::close(pipe_fds[1]);
  Ending ending;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) ending.error_output.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ending.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return ending;
}

TEST(EndingSignals, EachRunTakesThemAsItShould) {
  const std::string stopped_by_term = "retrace test: stopped by SIGTERM; nothing half-written is left\n";
  struct Case {
    const char* what;
    std::optional<StopRun> run;
    std::vector<int> signals;
    int exit_code;
    std::string error_output;
  } cases[] = {
      {"outside a run, a signal ends the process", std::nullopt, {SIGTERM}, 128 + SIGTERM, stopped_by_term},
      {"SIGPIPE ends it without a line", std::nullopt, {SIGPIPE}, 128 + SIGPIPE, ""},
      {"a capture notes the first", StopRun::capture, {SIGINT}, SIGINT, ""},
      {"and a second ends it at once", StopRun::capture, {SIGINT, SIGTERM}, 128 + SIGTERM, stopped_by_term},
      {"a capture ends at SIGPIPE", StopRun::capture, {SIGPIPE}, 128 + SIGPIPE, ""},
      {"an interactive run notes every one, the latest counting", StopRun::interactive, {SIGINT, SIGTERM, SIGHUP},
       SIGHUP, ""},
      {"and SIGQUIT too", StopRun::interactive, {SIGQUIT}, SIGQUIT, ""},
      {"a resize is noted where asked for", StopRun::terminal, {SIGWINCH, SIGTERM}, 100 + SIGTERM, ""},
  };
  for (const Case& c : cases) {
    const Ending ending = raise_in_child(c.run, c.signals);
    EXPECT_EQ(ending.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(ending.error_output, c.error_output) << c.what;
  }
}

TEST(EndingSignals, TheTerminalRunNotesJobControlAndStopsWhenAsked) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A group of its own beside its parent's: a stop signal would be discarded in a group
    // that no parent outside it could continue.
    ::setpgid(0, 0);
    const io::DeferredStop stop(StopRun::terminal);
    std::raise(SIGTSTP);  // noted, not stopped
    if (!io::DeferredStop::take_suspend() || io::DeferredStop::take_suspend()) ::_exit(1);
    io::DeferredStop::stop_process();  // stopped until the parent sends SIGCONT
    if (!io::DeferredStop::take_continued()) ::_exit(2);
    std::raise(SIGTSTP);  // noted again once it goes on
    ::_exit(io::DeferredStop::take_suspend() ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  ::kill(pid, SIGCONT);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(EndingSignals, AfterAnInteractiveRunTheyEndTheProcessAgain) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(STDERR_FILENO);
    io::install_ending_signal_handlers();
    { const io::DeferredStop stop(StopRun::interactive); }
    std::raise(SIGHUP);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
}

}  // namespace
