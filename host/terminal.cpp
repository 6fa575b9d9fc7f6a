// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/frame_pacer.h"
#include "host/present_stats.h"
#include "host/run_end.h"
#include "host/screen_render.h"  // dac_to_rgb
#include "host/terminal_keys.h"
#include "host/terminal_picture.h"
#include "io/ending_signals.h"
#include "io/printable.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// How long the end of a run waits for the terminal to take the rest of a frame, and for the
// answer to the start's query (so that it does not reach the shell as typed text).
constexpr auto kDrainAtEnd = std::chrono::milliseconds(1000);
constexpr auto kAnswerAtEnd = std::chrono::milliseconds(200);

// Entering: the alternate screen, the cursor hidden, application keypad mode; then the
// query for the kitty keyboard protocol, followed by one for the primary device attributes,
// which every terminal answers, so that its answer tells that the first one went unanswered.
constexpr const char* kEnter = "\x1b[?1049h\x1b[?25l\x1b=\x1b[?u\x1b[c";
// Leaving, in the opposite order: the keyboard mode is kept per screen, so it is popped
// while the alternate screen still shows.
constexpr const char* kLeaveKittyKeyboard = "\x1b[<u";
constexpr const char* kLeave = "\x1b[?2026l\x1b[0m\x1b>\x1b[?25h\x1b[?1049l";

timespec to_timespec(Clock::duration d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  if (ns <= 0) return {0, 0};
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

class TerminalHost : public hw::Host {
 public:
  explicit TerminalHost(PresentStats* stats) : stats_(stats) {
    if (tcgetattr(STDIN_FILENO, &saved_termios_) != 0) throw std::runtime_error(std::strerror(errno));
    termios raw = saved_termios_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    // The terminal opened again for writing without blocking: a descriptor of our own, so that
    // the non-blocking flag never reaches the shell's standard output, even if we are killed.
    if (const char* name = ttyname(STDOUT_FILENO)) out_fd_ = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (out_fd_ < 0) out_fd_ = STDOUT_FILENO;
    else own_out_fd_ = true;
    pending_ = kEnter;
    colours_ = terminal_colours_for(std::getenv("COLORTERM"));
    shape_ = cell_shape_for(std::getenv("RETRACE_TERMINAL_CELLS"));
    lay_out();
    write_some();
  }

  ~TerminalHost() override { restore(); }
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  void start_clock() { pacer_.anchor(steady_clock_now(), 0); }
  int stop_signal() const { return stop_signal_ != 0 ? stop_signal_ : io::DeferredStop::caught(); }

  void present(const hw::Frame& frame, hw::KeyInput& keys) override {
    stop_if_asked();
    if (io::DeferredStop::take_resize()) lay_out();
    write_some();
    if (pending_.empty()) draw(frame);  // otherwise the terminal is still busy: this frame is dropped

    if (!pacer_.reanchor_if_behind(steady_clock_now(), frame.t_ns())) {
      wait_until(on_steady_clock(pacer_.due(frame.t_ns())), keys);
    }
    if (stats_ != nullptr) stats_->note_present();  // as the window host does: when each frame came due
    stop_if_asked();
  }

  // Puts the terminal back as it was. Safe to call twice.
  void restore() {
    if (restored_) return;
    restored_ = true;
    // Whatever part of a frame is still on its way goes out first, so that no escape sequence
    // is cut in half.
    const auto drain_until = Clock::now() + kDrainAtEnd;
    while (!pending_.empty() && Clock::now() < drain_until && out_fd_ >= 0) {
      if (!write_some()) break;
      if (!pending_.empty()) wait_for_terminal(drain_until);
    }
    pending_.clear();
    if (kitty_pushed_) pending_ += kLeaveKittyKeyboard;
    pending_ += kLeave;
    const auto leave_until = Clock::now() + kDrainAtEnd;
    while (!pending_.empty() && Clock::now() < leave_until) {
      if (!write_some()) break;
      if (!pending_.empty()) wait_for_terminal(leave_until);
    }
    // The answer to the start's query, if it is still on its way, must not reach the shell.
    const auto answer_until = Clock::now() + kAnswerAtEnd;
    while (!device_attributes_answered_ && Clock::now() < answer_until) {
      if (!read_input(nullptr, answer_until)) break;
    }
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios_);
    if (own_out_fd_) close(out_fd_);
    out_fd_ = -1;
  }

 private:
  void stop_if_asked() {
    if (stop_signal() != 0) throw hw::HostStop{};
  }

  void lay_out() {
    int columns = 80, rows = 24, cell_w = 0, cell_h = 0;
    if (winsize size{}; ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      columns = size.ws_col;
      rows = size.ws_row;
      if (size.ws_xpixel > 0 && size.ws_ypixel > 0) {
        cell_w = size.ws_xpixel / columns;
        cell_h = size.ws_ypixel / rows;
      }
    }
    cells_.reset(layout_cells(columns, rows, cell_w, cell_h), colours_, shape_);
    shown_image_.indices.clear();  // draw the next frame whatever it shows
  }

  void draw(const hw::Frame& frame) {
    frame.picture(image_);
    const std::array<hw::u8, 768> rgb = dac_to_rgb(frame.dac());
    if (image_.width == shown_image_.width && image_.indices == shown_image_.indices && rgb == shown_rgb_) return;
    const CellLayout& layout = cells_.layout();
    sampler_.sample(image_, rgb, layout.width * dots_across(shape_), layout.height * dots_down(shape_), pixels_);
    cells_.draw(pixels_, pending_);
    std::swap(shown_image_, image_);
    shown_rgb_ = rgb;
    write_some();
  }

  // Writes what the terminal takes without waiting. False when the terminal is gone.
  bool write_some() {
    while (!pending_.empty()) {
      const ssize_t n = ::write(out_fd_, pending_.data(), pending_.size());
      if (n > 0) {
        pending_.erase(0, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      pending_.clear();  // the terminal has gone (EIO after a hang-up)
      if (stop_signal_ == 0) stop_signal_ = SIGHUP;
      return false;
    }
    return true;
  }

  void wait_for_terminal(Clock::time_point until) {
    pollfd out{out_fd_, POLLOUT, 0};
    const timespec timeout = to_timespec(until - Clock::now());
    ppoll(&out, 1, &timeout, nullptr);
  }

  // Reads what the terminal sent, up to `until` if nothing has come yet; keys go to `keys`
  // (dropped when null). False when nothing more can come.
  bool read_input(hw::KeyInput* keys, Clock::time_point until) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const timespec timeout = to_timespec(until - Clock::now());
    if (ppoll(&in, 1, &timeout, nullptr) <= 0) return true;
    return take_input(keys);
  }

  bool take_input(hw::KeyInput* keys) {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
      if (stop_signal_ == 0) stop_signal_ = SIGHUP;  // end of input: the terminal hung up
      return false;
    }
    TerminalInput input;
    reader_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), Clock::now(), input);
    deliver(input, keys);
    return true;
  }

  void deliver(const TerminalInput& input, hw::KeyInput* keys) {
    if (input.device_attributes_answered) device_attributes_answered_ = true;
    if (input.kitty_keyboard_offered && !kitty_pushed_ && !restored_) {
      pending_ += "\x1b[>" + std::to_string(kKittyKeyboardFlags) + "u";
      kitty_pushed_ = true;
      reader_.set_kitty_keyboard(true);
    }
    if (input.interrupt && stop_signal_ == 0) stop_signal_ = SIGINT;
    if (keys == nullptr) return;
    for (const TerminalKeyEvent& event : input.keys) {
      if (event.down) keys->press(event.key);
      else keys->release(event.key);
    }
  }

  // Until the frame is due: keys are taken as they come, the terminal is fed as it takes
  // more, and a lone Escape is let go once its timeout has passed.
  void wait_until(Clock::time_point due, hw::KeyInput& keys) {
    for (;;) {
      const auto now = Clock::now();
      if (const auto deadline = reader_.deadline(); deadline && *deadline <= now) {
        TerminalInput input;
        reader_.expire(now, input);
        deliver(input, &keys);
      }
      if (now >= due || stop_signal() != 0) return;
      auto until = due;
      if (const auto deadline = reader_.deadline(); deadline && *deadline < until) until = *deadline;
      std::array<pollfd, 2> fds{{{STDIN_FILENO, POLLIN, 0}, {out_fd_, static_cast<short>(pending_.empty() ? 0 : POLLOUT), 0}}};
      const timespec timeout = to_timespec(until - now);
      if (ppoll(fds.data(), fds.size(), &timeout, nullptr) <= 0) continue;  // timeout or a signal
      if ((fds[0].revents & POLLIN) != 0) take_input(&keys);
      else if ((fds[0].revents & (POLLHUP | POLLERR)) != 0 && stop_signal_ == 0) stop_signal_ = SIGHUP;
      if ((fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) write_some();
    }
  }

  PresentStats* stats_;
  termios saved_termios_{};
  int out_fd_ = -1;
  bool own_out_fd_ = false;
  bool restored_ = false;
  bool kitty_pushed_ = false;
  bool device_attributes_answered_ = false;
  int stop_signal_ = 0;  // an ending the host saw itself: Ctrl+C, a terminal that went away
  std::string pending_;  // bytes on their way to the terminal
  TerminalColours colours_ = TerminalColours::truecolor;
  CellShape shape_ = CellShape::half_blocks;
  TerminalKeyReader reader_;
  hw::ScreenImage image_, shown_image_;
  std::array<hw::u8, 768> shown_rgb_{};
  AreaSampler sampler_;
  std::vector<std::uint32_t> pixels_;
  CellScreen cells_;
  FramePacer pacer_;
};

}  // namespace

bool terminal_available() {
  const char* term = std::getenv("TERM");
  return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0 && !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

int run_in_terminal(const WindowRun& run, const std::function<void(hw::Machine&)>& program) {
  std::optional<PresentStats> stats;
  if (!open_run_stats(run.stats_path, run.inputs, run.program_name, stats)) return 1;
  // SIGWINCH has the picture laid out again at the terminal's new size.
  io::DeferredStop signals{io::DeferredStop::Run::interactive_with_resize};
  hw::Machine machine(run.profile);
  std::optional<hw::u8> exit_code;
  int stop_signal = 0;
  {
    std::optional<TerminalHost> host;
    try {
      host.emplace(stats ? &*stats : nullptr);
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "%s: cannot use the terminal: %s\n", run.program_name.c_str(), failure.what());
      return 1;
    }
    machine.set_host(&*host);
    host->start_clock();
    try {
      exit_code = machine.run(program);
    } catch (...) {
      machine.set_host(nullptr);
      host->restore();  // an error still leaves the terminal as it was
      throw;
    }
    machine.set_host(nullptr);
    host->restore();
    stop_signal = host->stop_signal();
  }
  if (!finish_run_stats(stats, run.program_name)) return 1;
  return finish_on_console(run.program_name, machine, exit_code, stop_signal);
}

}  // namespace host
