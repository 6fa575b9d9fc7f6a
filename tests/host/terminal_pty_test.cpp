// SPDX-License-Identifier: GPL-3.0-or-later
// The intro against a terminal played by the test itself through a pseudo-terminal: one that
// offers the kitty keyboard protocol and one that does not. What tmux cannot show: the
// protocol is turned on only when offered and off again before the main screen comes back,
// its releases reach the program, Ctrl+C ends the run as SIGINT would, and the terminal's
// settings come back as they were.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string intro_path() {
  const char* dir = std::getenv("RETRACE_BIN");
  return std::string(dir != nullptr ? dir : "build/bin") + "/intro";
}

// The intro on the slave side of a pseudo-terminal of 80 x 24; the test is the terminal.
class FakeTerminal {
 public:
  explicit FakeTerminal(bool offers_kitty_keyboard) : kitty_(offers_kitty_keyboard) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      const std::string intro = intro_path();
      setenv("RETRACE_HOST", "terminal", 1);
      setenv("COLORTERM", "truecolor", 1);
      execl(intro.c_str(), intro.c_str(), static_cast<char*>(nullptr));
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

  // Reads (answering queries as the terminal would) until `ready` holds or `timeout` passes.
  bool read_until(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    while (!ready()) {
      if (Clock::now() >= until) return false;
      pollfd in{master_, POLLIN, 0};
      if (poll(&in, 1, 20) <= 0) continue;
      char buffer[65536];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) {  // nothing more to read: the program has closed the terminal
        usleep(5000);
        continue;
      }
      output_.append(buffer, std::size_t(n));
      answer_queries();
    }
    return true;
  }
  bool shows(const std::string& text, std::chrono::milliseconds timeout = 20s) {
    return read_until([&] { return output_.find(text) != std::string::npos; }, timeout);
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
    return exit_code_;
  }

  bool settings_as_before() const {
    termios now{};
    tcgetattr(master_, &now);
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag && now.c_lflag == before_.c_lflag &&
           std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
  }

 private:
  void answer_queries() {
    for (;;) {
      const std::size_t kitty_query = output_.find("\x1b[?u", answered_kitty_);
      const std::size_t attributes_query = output_.find("\x1b[c", answered_attributes_);
      if (kitty_query != std::string::npos) {
        answered_kitty_ = kitty_query + 1;
        if (kitty_) type("\x1b[?0u");
      } else if (attributes_query != std::string::npos) {
        answered_attributes_ = attributes_query + 1;
        type("\x1b[?62;22c");
      } else {
        return;
      }
    }
  }

  bool kitty_;
  int master_ = -1;
  pid_t pid_ = -1;
  termios before_{};
  std::string output_;
  std::size_t answered_kitty_ = 0, answered_attributes_ = 0;
  std::optional<int> exit_code_;
};

constexpr const char* kKittyOn = "\x1b[>11u";
constexpr const char* kKittyOff = "\x1b[<u";
constexpr const char* kMainScreen = "\x1b[?1049l";

TEST(FakeTerminal, TheKittyProtocolIsUsedWhenOfferedAndItsReleasesReachTheProgram) {
  FakeTerminal terminal(true);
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
  FakeTerminal terminal(false);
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

}  // namespace
