// SPDX-License-Identifier: GPL-3.0-or-later
// The intro against a terminal played by the test itself through a pseudo-terminal, one that
// answers the host's queries as told: yes, no, or not at all. What tmux cannot show: only what
// the terminal says yes to is used (24-bit colour, synchronized output, the kitty keyboard
// protocol, xterm's keypad mode), the protocol goes off again before the main screen comes
// back, its releases reach the program and none reaches the shell after it, Ctrl+C ends the
// run as SIGINT would, Ctrl+Z stops it with the terminal put back and fg brings it back, and
// the terminal's settings come back as they were.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string intro_path() {
  const char* dir = std::getenv("RETRACE_BIN");
  return std::string(dir != nullptr ? dir : "build/bin") + "/intro";
}

// How the test's terminal answers each query: unset is not at all.
struct Answers {
  bool device_attributes = true;  // false: a terminal that answers nothing at all
  bool kitty_keyboard = false;
  bool rgb_capability = false;    // XTGETTCAP RGB
  bool keeps_direct_colour = false;  // DECRQSS gives the 24-bit colour back
  bool synchronized_output = false;  // DECRQM 2026
  std::string version{};          // XTVERSION, none when empty
  // Sent when the host pops the kitty keyboard mode: a key release that was on its way; and
  // how long the terminal is busy (drawing, say) before it takes the pop and what follows.
  std::string at_kitty_pop{};
  std::chrono::milliseconds busy_at_kitty_pop{0};
  // As kitty does: what comes inside a synchronized update, queries too, is taken only once
  // the update ends.
  bool holds_updates = false;
  // A slow link: the terminal takes at most this many bytes a second (0: all it is given).
  double bytes_per_second = 0;
};

// The intro on the slave side of a pseudo-terminal of 80 x 24, run by `command` (a shell
// line, with $0 the intro) or alone; the test is the terminal.
class FakeTerminal {
 public:
  explicit FakeTerminal(Answers answers, const char* colorterm = nullptr, const std::string& command = {})
      : answers_(std::move(answers)) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      const std::string intro = intro_path();
      setenv("RETRACE_HOST", "terminal", 1);
      setenv("TERM", "xterm-256color", 1);
      if (colorterm != nullptr) setenv("COLORTERM", colorterm, 1);
      else unsetenv("COLORTERM");
      unsetenv("NO_COLOR");
      if (command.empty()) execl(intro.c_str(), intro.c_str(), static_cast<char*>(nullptr));
      else execl("/bin/bash", "bash", "-c", command.c_str(), intro.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    tcgetattr(master_, &before_);
  }
  ~FakeTerminal() {
    if (pid_ > 0 && !exit_code_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool started() const { return pid_ > 0; }
  const std::string& output() const { return output_; }
  void type(const std::string& bytes) const { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  // Reads (answering queries as told) until `ready` holds or `timeout` passes.
  bool read_until(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    while (!ready()) {
      if (Clock::now() >= until) return false;
      std::size_t allowed = 65536;
      if (answers_.bytes_per_second > 0) {
        // What the link carries since the last read, never more than 10 ms of it at once.
        const auto now = Clock::now();
        link_credit_ = std::min(link_credit_ + answers_.bytes_per_second * std::chrono::duration<double>(now - refilled_).count(),
                                answers_.bytes_per_second * 0.01);
        refilled_ = now;
        allowed = link_credit_ < 1 ? 0 : std::min<std::size_t>(allowed, std::size_t(link_credit_));
        if (allowed == 0) {
          usleep(2000);
          continue;
        }
      }
      pollfd in{master_, POLLIN, 0};
      if (poll(&in, 1, 20) <= 0) continue;
      char buffer[65536];
      const ssize_t n = read(master_, buffer, allowed);
      if (n <= 0) {  // nothing more to read: the program has closed the terminal
        usleep(5000);
        continue;
      }
      output_.append(buffer, std::size_t(n));
      link_credit_ -= double(n);
      answer_queries();
    }
    return true;
  }
  bool shows(const std::string& text, std::chrono::milliseconds timeout = 20s) {
    return read_until([&] { return output_.find(text) != std::string::npos; }, timeout);
  }
  // How often `text` has been written so far.
  int count(const std::string& text) const {
    int n = 0;
    for (std::size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) ++n;
    return n;
  }

  // Waits for the program's end, reading what it writes. nullopt if it does not end in time.
  std::optional<int> exit_code(std::chrono::milliseconds timeout = 20s) {
    read_until(
        [&] {
          int status = 0;
          if (!exit_code_ && waitpid(pid_, &status, WNOHANG) == pid_)
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          return exit_code_.has_value();
        },
        timeout);
    // What is still to be read once it has gone.
    read_until([] { return false; }, 100ms);
    return exit_code_;
  }

  bool settings_as_before() const {
    termios now{};
    tcgetattr(master_, &now);
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag && now.c_lflag == before_.c_lflag &&
           std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
  }

 private:
  // Each query is answered once, in the order written, as a terminal would.
  void answer_queries() {
    struct Query {
      const char* text;
      std::function<std::string()> answer;
    };
    const Query queries[] = {
        {"\x1b[?u", [&] { return answers_.kitty_keyboard ? std::string("\x1b[?0u") : std::string(); }},
        {"\x1bP+q524742\x1b\\", [&] { return answers_.rgb_capability ? std::string("\x1bP1+r524742=382F382F38\x1b\\") : std::string("\x1bP0+r524742\x1b\\"); }},
        {"\x1bP$qm\x1b\\", [&] { return std::string(answers_.keeps_direct_colour ? "\x1bP1$r0;48;2;1;2;3m\x1b\\" : "\x1bP1$r0;48;5;16m\x1b\\"); }},
        {"\x1b[?2026$p", [&] { return std::string(answers_.synchronized_output ? "\x1b[?2026;2$y" : "\x1b[?2026;0$y"); }},
        {"\x1b[>0q", [&] { return answers_.version.empty() ? std::string() : "\x1bP>|" + answers_.version + "\x1b\\"; }},
        {"\x1b[<u", [&] {
           std::this_thread::sleep_for(answers_.busy_at_kitty_pop);
           return answers_.at_kitty_pop;
         }},
        {"\x1b[5n", [] { return std::string("\x1b[0n"); }},
        {"\x1b[c", [] { return std::string("\x1b[?62;22c"); }},
    };
    for (;;) {
      std::size_t first = std::string::npos;
      const Query* query = nullptr;
      for (const Query& q : queries) {
        const std::size_t at = output_.find(q.text, answered_);
        if (at < first) {
          first = at;
          query = &q;
        }
      }
      if (query == nullptr) return;
      if (answers_.holds_updates && inside_update(first)) return;  // answered once the update ends
      answered_ = first + 1;
      if (answers_.device_attributes) type(query->answer());
    }
  }

  // Whether what was written at `at` lies in a synchronized update that has not ended yet.
  bool inside_update(std::size_t at) const {
    const std::size_t begun = output_.rfind("\x1b[?2026h", at);
    if (begun == std::string::npos) return false;
    const std::size_t ended = output_.find("\x1b[?2026l", begun);
    return ended == std::string::npos;
  }

  Answers answers_;
  int master_ = -1;
  pid_t pid_ = -1;
  termios before_{};
  std::string output_;
  std::size_t answered_ = 0;
  std::optional<int> exit_code_;
  double link_credit_ = 0;
  Clock::time_point refilled_ = Clock::now();
};

constexpr const char* kKittyOn = "\x1b[>11u";
constexpr const char* kKittyOff = "\x1b[<u";
constexpr const char* kMainScreen = "\x1b[?1049l";

TEST(FakeTerminal, TheKittyProtocolIsUsedWhenOfferedAndItsReleasesReachTheProgram) {
  FakeTerminal terminal(Answers{.kitty_keyboard = true}, "truecolor");
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows(kKittyOn)) << terminal.output().substr(0, 200);
  ASSERT_TRUE(terminal.shows("\u2580"));  // the picture is being drawn
  // The main row's minus, pressed and let go, is kept away by the intro's key filter.
  terminal.type("\x1b[45u\x1b[45;1:3u");
  EXPECT_EQ(terminal.exit_code(1500ms), std::nullopt);
  // Keypad minus, pressed and let go, ends it.
  terminal.type("\x1b[57412u");
  terminal.type("\x1b[57412;1:3u");
  EXPECT_EQ(terminal.exit_code(), 0);
  const std::string& out = terminal.output();
  const std::size_t on = out.find(kKittyOn), off = out.find(kKittyOff, on), main_screen = out.find(kMainScreen);
  ASSERT_NE(off, std::string::npos);
  ASSERT_NE(main_screen, std::string::npos);
  EXPECT_LT(off, main_screen);  // the alternate screen's keyboard mode goes before the screen does
  EXPECT_TRUE(terminal.settings_as_before());
}

TEST(FakeTerminal, WithoutTheKittyProtocolCtrlCEndsTheRunAsSigintAndTheTerminalIsRestored) {
  FakeTerminal terminal(Answers{}, "truecolor");
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("\u2580"));
  terminal.type("\x03");
  EXPECT_EQ(terminal.exit_code(), 128 + SIGINT);
  const std::string& out = terminal.output();
  EXPECT_EQ(out.find(kKittyOn), std::string::npos);  // never asked for the protocol
  const std::size_t main_screen = out.rfind(kMainScreen);
  ASSERT_NE(main_screen, std::string::npos);
  // Keypad mode off, colours reset and the cursor shown, all before the main screen returns.
  const std::string leaving = out.substr(out.rfind("\x1b[0m", main_screen));
  EXPECT_NE(leaving.find("\x1b>"), std::string::npos);
  EXPECT_NE(leaving.find("\x1b[?25h"), std::string::npos);
  EXPECT_TRUE(terminal.settings_as_before());
}

TEST(FakeTerminal, OnlyWhatTheTerminalSaysYesToIsUsed) {
  struct Case {
    const char* what;
    Answers answers;
    const char* colorterm;
    bool truecolor, synchronized, xterm_keypad;
  };
  const Case cases[] = {
      {"xterm, saying yes to all", {.rgb_capability = true, .synchronized_output = true, .version = "XTerm(379)"},
       nullptr, true, true, true},
      {"no to all", {}, nullptr, false, false, false},
      {"24-bit colour through DECRQSS alone", {.keeps_direct_colour = true}, nullptr, true, false, false},
      {"COLORTERM still forces 24-bit colour", {}, "truecolor", true, false, false},
      {"a terminal that answers nothing", {.device_attributes = false}, nullptr, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTerminal terminal(c.answers, c.colorterm);
    ASSERT_TRUE(terminal.started());
    const auto asked = Clock::now();
    ASSERT_TRUE(terminal.shows("\u2580"));
    // The time-out for answers that never come is short.
    EXPECT_LT(Clock::now() - asked, 3s);
    ASSERT_TRUE(terminal.read_until([&] { return terminal.count("\u2580") > 2000; }, 10s));
    terminal.type("\x1b");
    EXPECT_EQ(terminal.exit_code(), 0);
    const std::string& out = terminal.output();
    const std::size_t picture = out.find("\x1b[?2026$p") + 1;  // past the queries' own colour
    EXPECT_EQ(out.find("38;2;", picture) != std::string::npos, c.truecolor);
    EXPECT_EQ(out.find("38;5;", picture) != std::string::npos, !c.truecolor);
    EXPECT_EQ(out.find("\x1b[?2026h") != std::string::npos, c.synchronized);
    EXPECT_EQ(out.find("\x1b[?1035l") != std::string::npos, c.xterm_keypad);
    EXPECT_EQ(out.find("\x1b[?1035r") != std::string::npos, c.xterm_keypad);  // and put back
    EXPECT_EQ(out.find(kKittyOn), std::string::npos);
    EXPECT_TRUE(terminal.settings_as_before());
  }
}

TEST(FakeTerminal, StatusReportsAreNeverAskedInsideASynchronizedUpdate) {
  // A terminal that holds back its answers until the update ends would leave a report asked
  // inside one unanswered: the frames would stop until the host gave up on reports.
  // On a slow link, where frames go out in slices.
  FakeTerminal terminal(Answers{.synchronized_output = true, .holds_updates = true, .bytes_per_second = 100'000},
                        "truecolor");
  ASSERT_TRUE(terminal.started());
  const auto started = Clock::now();
  ASSERT_TRUE(terminal.read_until([&] { return terminal.count("\x1b[?2026h") > 60; }, 10s));
  EXPECT_LT(Clock::now() - started, 5s);
  terminal.type("\x1b");
  EXPECT_EQ(terminal.exit_code(), 0);
  const std::string& out = terminal.output();
  int reports = 0;
  for (std::size_t at = out.find("\x1b[5n"); at != std::string::npos; at = out.find("\x1b[5n", at + 1), ++reports) {
    const std::size_t begun = out.rfind("\x1b[?2026h", at), ended = out.rfind("\x1b[?2026l", at);
    ASSERT_TRUE(begun == std::string::npos || (ended != std::string::npos && ended > begun)) << "report at byte " << at;
  }
  EXPECT_GT(reports, 50);  // and the frames went on being paced by them
}

TEST(FakeTerminal, AKeyReleaseStillOnItsWayNeverReachesTheShell) {
  // The worst moment for Escape's release: just as the host pops the keyboard mode, after it
  // has given up waiting for it; and from a terminal too busy to take the pop for most of a
  // second (kitty drawing in software on a loaded machine), which encodes the release in the
  // protocol still. The shell after the intro reads what is left for it.
  for (const auto busy : {0ms, 900ms}) {
    SCOPED_TRACE(busy.count());
    FakeTerminal terminal(Answers{.kitty_keyboard = true, .at_kitty_pop = "\x1b[27;1:3u", .busy_at_kitty_pop = busy},
                          "truecolor", "\"$0\"; stty -icanon -echo min 0 time 5; printf '[left:'; cat -v; printf ']'");
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.shows(kKittyOn));
    ASSERT_TRUE(terminal.shows("\u2580"));
    terminal.type("\x1b[27u");  // Escape down, and held
    EXPECT_EQ(terminal.exit_code(), 0);
    EXPECT_NE(terminal.output().find("[left:]"), std::string::npos)
        << terminal.output().substr(terminal.output().rfind(kMainScreen));
  }
}

TEST(FakeTerminal, CtrlZRestoresTheTerminalAndStopsAndFgBringsTheShowBack) {
  // A shell with job control between: it takes the terminal back when the intro stops,
  // waits for a line, then brings the intro back with fg.
  FakeTerminal terminal(Answers{.kitty_keyboard = true}, "truecolor",
                        "set -m; \"$0\"; echo \"[stopped:$?]\"; read line; fg; echo \"[ended:$?]\"");
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("\u2580"));
  terminal.type("\x1b[57442;5u\x1b[122;5u");  // Ctrl held, and Z
  ASSERT_TRUE(terminal.shows("[stopped:148]")) << terminal.output().substr(terminal.output().size() - 200);
  const std::string& out = terminal.output();
  const std::size_t stopped = out.find("[stopped:");
  // The terminal as it was before the shell says the job stopped: keyboard mode, screen, settings.
  EXPECT_NE(out.rfind(kKittyOff, stopped), std::string::npos);
  EXPECT_NE(out.rfind(kMainScreen, stopped), std::string::npos);
  EXPECT_TRUE(terminal.settings_as_before());
  const int screens_before = terminal.count("\x1b[?1049h");
  terminal.type("\r");  // for `read`; then fg
  ASSERT_TRUE(terminal.read_until([&] { return terminal.count("\x1b[?1049h") > screens_before; }, 10s));
  const std::size_t back = terminal.output().rfind("\x1b[?1049h");
  ASSERT_TRUE(terminal.read_until([&] { return terminal.output().find("\u2580", back) != std::string::npos; }, 10s));
  EXPECT_NE(terminal.output().find(kKittyOn, back), std::string::npos);  // the keyboard mode again
  terminal.type("\x1b[27u\x1b[27;1:3u");
  ASSERT_TRUE(terminal.shows("[ended:0]"));
  EXPECT_TRUE(terminal.settings_as_before());
}

}  // namespace
