// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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
#include <string_view>
#include <vector>

#include "host/frame_pacer.h"
#include "host/present_stats.h"
#include "host/console.h"
#include "host/run_end.h"
#include "host/screen_render.h"  // dac_to_rgb
#include "host/terminal_abilities.h"
#include "host/terminal_keys.h"
#include "host/terminal_picture.h"
#include "host/terminal_sixel.h"
#include "io/ending_signals.h"
#include "io/printable.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long the start waits for the terminal's answers (a terminal on the same machine
// answers in a millisecond or two; one over a network in a round trip).
constexpr auto kAnswerWait = milliseconds(300);
// How long the end of a run waits for the terminal to take what is on its way, for the
// answer to its last question, and for the keys still held to be let go (kitty protocol).
// The answer is what shows that the terminal has taken the keyboard protocol's end: until
// then it may still encode a key's release in the protocol, and a terminal that is busy (kitty
// drawing in software on a loaded machine) can take most of a second; one that answered at
// start answers again, so it is waited for as long as a status report.
constexpr auto kDrainAtEnd = milliseconds(1000);
constexpr auto kAnswerAtEnd = milliseconds(2000);
// A terminal that never answered the start's queries: its answer, if it is still coming, is
// waited for only this long.
constexpr auto kLateAnswerAtEnd = milliseconds(200);
constexpr auto kReleasesAtEnd = milliseconds(400);
// Then input is read and dropped until none has come for kQuietAtEnd (at most
// kQuietAtEndLongest): a key's auto-repeat, a release on its way, must not reach the shell.
constexpr auto kQuietAtEnd = milliseconds(60);
constexpr auto kQuietAtEndLongest = milliseconds(400);
// A frame goes to the terminal in slices, each followed by a status report, and the next
// slice only once it is answered: so no more than a slice is ever queued on the way (in the
// pseudo-terminal, a network connection), whatever its buffers. A slice is what the link
// carries in kSliceTime at the rate measured from the last one. A terminal that has not
// answered for kStatusGiveUp is taken to answer no more.
constexpr auto kStatusGiveUp = milliseconds(2000);
constexpr double kSliceSeconds = 0.04;
constexpr std::size_t kFirstSlice = 4096, kSmallestSlice = 1024, kLargestSlice = std::size_t(4) << 20;
// Below this rate the link, not the terminal, is what holds frames back (a terminal on this
// machine takes megabytes a second), and the cells go out in the order of fewest bytes. The
// rate is taken from slices of at least kRateSlice, long enough for the time to answer to
// be the link's and not the round trip's.
constexpr double kSlowLink = 1.0e6;
constexpr std::size_t kRateSlice = 2048;
// A serial line's output queue holding more than this still has the last frame to send.
constexpr int kOutputQueueNearlyEmpty = 512;

// The alternate screen, the cursor hidden, application keypad mode.
constexpr const char* kEnterScreen = "\x1b[?1049h\x1b[?25l\x1b=";
// xterm: keypad keys that send their own sequences whatever Num Lock says (its numLock
// resource off), the setting saved first and put back at the end.
constexpr const char* kXtermKeypadOn = "\x1b[?1035s\x1b[?1035l";
constexpr const char* kXtermKeypadOff = "\x1b[?1035r";
// Leaving, in the opposite order: the keyboard mode is kept per screen, so it is popped
// while the alternate screen still shows.
constexpr const char* kLeaveKittyKeyboard = "\x1b[<u";
constexpr const char* kBeginSynchronized = "\x1b[?2026h";
constexpr const char* kEndSynchronized = "\x1b[?2026l";
constexpr const char* kLeaveScreen = "\x1b[0m\x1b>\x1b[?25h\x1b[?1049l";
// The questions asked during a run: every terminal answers them, in order.
constexpr const char* kDeviceAttributes = "\x1b[c";
constexpr const char* kStatusReport = "\x1b[5n";

// Whether the bytes leave a synchronized update open: begun and not yet ended.
bool ends_inside_update(std::string_view bytes) {
  const std::size_t begun = bytes.rfind(kBeginSynchronized);
  if (begun == std::string_view::npos) return false;
  const std::size_t ended = bytes.rfind(kEndSynchronized);
  return ended == std::string_view::npos || ended < begun;
}

timespec to_timespec(Clock::duration d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  if (ns <= 0) return {0, 0};
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

class TerminalHost : public hw::Host {
 public:
  explicit TerminalHost(PresentStats* stats) : stats_(stats) {
    if (tcgetattr(STDIN_FILENO, &saved_termios_) != 0) throw std::runtime_error(std::strerror(errno));
    // The terminal opened again for writing without blocking: a descriptor of our own, so that
    // the non-blocking flag never reaches the shell's standard output, even if we are killed.
    if (const char* name = ttyname(STDOUT_FILENO)) out_fd_ = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (out_fd_ < 0) out_fd_ = STDOUT_FILENO;
    else own_out_fd_ = true;
    environment_ = {std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("NO_COLOR")};
    terminfo_ = look_up_terminfo(environment_.term);
    const char* cells = std::getenv("RETRACE_TERMINAL_CELLS");
    shape_ = cell_shape_for(cells);
    sixel_wanted_ = cells != nullptr && std::strcmp(cells, "sixel") == 0;
    enter_raw_mode();
    pending_ = std::string(kEnterScreen) + start_queries(environment_.term);
    ask_terminal();
    abilities_ = decide_abilities(environment_, terminfo_, answers_);
    enter_modes();
    lay_out();
    write_some();
  }

  ~TerminalHost() override { restore(); }
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  void start_clock() { pacer_.anchor(steady_clock_now(), 0); }
  int stop_signal() const { return stop_signal_ != 0 ? stop_signal_ : io::DeferredStop::caught(); }
  // What the terminal showed it can do, for the end screen drawn after the run.
  const TerminalAbilities& abilities() const { return abilities_; }

  void present(const hw::Frame& frame, hw::KeyInput& keys) override {
    stop_if_asked();
    if (!early_input_.keys.empty() || early_input_.interrupt || early_input_.suspend) {  // typed while the start waited
      deliver(early_input_, &keys);
      early_input_ = {};
    }
    if (suspend_asked_ || io::DeferredStop::take_suspend()) suspend(frame.t_ns(), keys);
    if (io::DeferredStop::take_continued()) continued(frame.t_ns());  // after a SIGSTOP we did not see coming
    if (io::DeferredStop::take_resize()) lay_out();
    write_some();
    if (ready_for_frame()) draw(frame);  // otherwise the terminal is still busy: this frame is dropped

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
    leave_terminal();
    if (own_out_fd_) close(out_fd_);
    out_fd_ = -1;
  }

 private:
  void stop_if_asked() {
    if (stop_signal() != 0) throw hw::HostStop{};
  }

  void enter_raw_mode() {
    termios raw = saved_termios_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }

  // Sends the queries (already in pending_) and reads until the device attributes answer,
  // which comes last, or the time-out. Keys typed meanwhile wait for the first frame.
  void ask_terminal() {
    const auto until = Clock::now() + kAnswerWait;
    write_some();
    while (!answers_.device_attributes && Clock::now() < until && stop_signal_ == 0) {
      if (!pending_.empty()) {
        write_some();
        if (!pending_.empty()) wait_for_terminal(until);
        continue;
      }
      if (!read_input(&early_input_, until)) break;
    }
  }

  // The modes that follow from the answers: the kitty protocol's flags, xterm's keypad.
  void enter_modes() {
    if (answers_.kitty_keyboard) {
      pending_ += "\x1b[>" + std::to_string(kKittyKeyboardFlags) + "u";
      kitty_pushed_ = true;
      reader_.set_kitty_keyboard(true);
    }
    if (abilities_.xterm) pending_ += kXtermKeypadOn;
  }

  void lay_out() {
    int columns = 80, rows = 24, cell_w = abilities_.cell_width_px, cell_h = abilities_.cell_height_px;
    if (winsize size{}; ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      columns = size.ws_col;
      rows = size.ws_row;
      if (size.ws_xpixel > 0 && size.ws_ypixel > 0 && (cell_w == 0 || cell_h == 0)) {
        cell_w = size.ws_xpixel / columns;
        cell_h = size.ws_ypixel / rows;
      }
    }
    cells_.reset(layout_cells(columns, rows, cell_w, cell_h), abilities_.colours, shape_);
    cells_.set_terminal(abilities_.synchronized_output, abilities_.repeat);
    shown_image_.indices.clear();  // draw the next frame whatever it shows
    // Sixels where asked for, the terminal did not say that it lacks them (DA1 without
    // attribute 4) and its cells have a known size in pixels; the cells around the picture
    // black. Otherwise the picture in cells.
    sixel_ = sixel_wanted_ && (abilities_.sixel || !answers_.device_attributes) &&
             sixel_screen_.reset(columns, rows, cell_w, cell_h);
    if (sixel_) {
      const CellLayout& layout = cells_.layout();
      cells_.draw(std::vector<std::uint32_t>(std::size_t(layout.width) * std::size_t(layout.height) * 2, 0), frame_bytes_);
    }
  }

  // A frame goes out only once the terminal has taken the last one: all of it written, the
  // status report asked after it answered (where the terminal answers), and, on a serial
  // line, its output queue nearly empty. So a slow link drops frames instead of queueing
  // them, and the last frame and the end never wait behind stale ones.
  bool ready_for_frame() {
    if (status_asked_at_ && Clock::now() - *status_asked_at_ >= kStatusGiveUp) {
      status_asked_at_.reset();  // a terminal that stopped answering: go on without
      status_reports_work_ = false;
      write_some();
    }
    if (!pending_.empty() || !frame_bytes_.empty() || status_asked_at_) return false;
    int queued = 0;
    return ioctl(out_fd_, TIOCOUTQ, &queued) != 0 || queued <= kOutputQueueNearlyEmpty;
  }

  void draw(const hw::Frame& frame) {
    frame.picture(image_);
    const std::array<hw::u8, 768> rgb = dac_to_rgb(frame.dac());
    if (image_.width == shown_image_.width && image_.indices == shown_image_.indices && rgb == shown_rgb_) return;
    if (sixel_) {
      sixel_screen_.draw(image_, rgb, frame_bytes_);
    } else {
      const CellLayout& layout = cells_.layout();
      sampler_.sample(image_, rgb, layout.width * dots_across(shape_), layout.height * dots_down(shape_), pixels_);
      cells_.draw(pixels_, frame_bytes_);
    }
    std::swap(shown_image_, image_);
    shown_rgb_ = rgb;
    write_some();
  }

  // Hands the frame on: in slices where the terminal answers status reports, else whole.
  void hand_over_frame() {
    if (frame_bytes_.empty() || !pending_.empty() || status_asked_at_ || leaving_) return;
    if (!status_reports_work_ || !answers_.device_attributes) {
      pending_ += frame_bytes_;
      frame_bytes_.clear();
      return;
    }
    // Cut before an escape sequence, so that the rest can be dropped at the end; never before
    // the ESC \ that ends a sixel image, which would break the image off.
    const auto starts_sequence = [this](std::size_t at) {
      return at + 1 >= frame_bytes_.size() || frame_bytes_[at + 1] != '\\';
    };
    std::size_t cut = frame_bytes_.size();
    if (cut > slice_) {
      cut = frame_bytes_.rfind('\x1b', slice_);
      while (cut != std::string::npos && cut > 0 && !starts_sequence(cut)) cut = frame_bytes_.rfind('\x1b', cut - 1);
      if (cut == 0 || cut == std::string::npos) {
        cut = frame_bytes_.find('\x1b', 1);
        while (cut != std::string::npos && !starts_sequence(cut)) cut = frame_bytes_.find('\x1b', cut + 1);
        cut = std::min(cut, frame_bytes_.size());
      }
    }
    pending_.append(frame_bytes_, 0, cut);
    // A terminal holds back what comes inside a synchronized update, its answers too (kitty,
    // for up to 2 s): a slice that ends inside one ends the update before its status report,
    // and the rest of the frame begins a new one.
    const bool inside_update = cut < frame_bytes_.size() && ends_inside_update(std::string_view(frame_bytes_).substr(0, cut));
    if (inside_update) pending_ += kEndSynchronized;
    pending_ += kStatusReport;
    frame_bytes_.erase(0, cut);
    if (inside_update) frame_bytes_.insert(0, kBeginSynchronized);
    slice_sent_ = cut;
    status_asked_at_ = Clock::now();
  }

  // The answer to the last slice's status report: the next slice sized to the rate it came at.
  void slice_taken() {
    if (!status_asked_at_) return;
    const double seconds = std::max(1e-4, std::chrono::duration<double>(Clock::now() - *status_asked_at_).count());
    const double rate = double(slice_sent_) / seconds;
    slice_ = std::clamp(std::size_t(rate * kSliceSeconds), kSmallestSlice, kLargestSlice);
    status_asked_at_.reset();
    if (slice_sent_ >= kRateSlice) {
      link_rate_ = link_rate_ > 0 ? 0.7 * link_rate_ + 0.3 * rate : rate;
      cells_.set_order(link_rate_ < kSlowLink ? CellScreen::Order::fewest_bytes : CellScreen::Order::screen);
    }
  }

  // Writes what the terminal takes without waiting. False when the terminal is gone.
  bool write_some() {
    hand_over_frame();
    while (!pending_.empty()) {
      const ssize_t n = ::write(out_fd_, pending_.data(), pending_.size());
      if (n > 0) {
        pending_.erase(0, static_cast<std::size_t>(n));
        if (pending_.empty()) hand_over_frame();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      pending_.clear();  // the terminal has gone (EIO after a hang-up)
      frame_bytes_.clear();
      if (stop_signal_ == 0) stop_signal_ = SIGHUP;
      return false;
    }
    return true;
  }

  // Writes all that is pending, waiting for the terminal up to `until`.
  void write_all(Clock::time_point until) {
    while (!pending_.empty() && Clock::now() < until) {
      if (!write_some()) break;
      if (!pending_.empty()) wait_for_terminal(until);
    }
  }

  void wait_for_terminal(Clock::time_point until) {
    pollfd out{out_fd_, POLLOUT, 0};
    const timespec timeout = to_timespec(until - Clock::now());
    ppoll(&out, 1, &timeout, nullptr);
  }

  // Reads what the terminal sent, up to `until` if nothing has come yet; keys go to `keys`
  // (dropped when null). False when nothing more can come.
  bool read_input(TerminalInput* keys, Clock::time_point until) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const timespec timeout = to_timespec(until - Clock::now());
    if (ppoll(&in, 1, &timeout, nullptr) <= 0) return true;
    return take_input(keys);
  }
  bool take_input(TerminalInput* keep) {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
      if (stop_signal_ == 0) stop_signal_ = SIGHUP;  // end of input: the terminal hung up
      return false;
    }
    TerminalInput input;
    reader_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), Clock::now(), input);
    take_answers(input);
    if (keep != nullptr) {
      keep->keys.insert(keep->keys.end(), input.keys.begin(), input.keys.end());
      keep->interrupt = keep->interrupt || input.interrupt;
      keep->suspend = keep->suspend || input.suspend;
    }
    return true;
  }

  // The answers in what was read: kept, and once the run is under way, acted on.
  void take_answers(const TerminalInput& input) {
    if (input.device_attributes_answered) ++device_attributes_seen_;
    if (input.status_reports > 0) slice_taken();
    const bool kitty_before = answers_.kitty_keyboard;
    if (!answers_.take(input) && kitty_before == answers_.kitty_keyboard) return;
    if (!started_ || restored_ || leaving_) return;
    // Answers that came after the start's wait: used from now on.
    if (!kitty_pushed_ && answers_.kitty_keyboard) {
      pending_ += "\x1b[>" + std::to_string(kKittyKeyboardFlags) + "u";
      kitty_pushed_ = true;
      reader_.set_kitty_keyboard(true);
    }
    const TerminalAbilities now = decide_abilities(environment_, terminfo_, answers_);
    if (!(now == abilities_)) {
      if (now.xterm && !abilities_.xterm) pending_ += kXtermKeypadOn;
      abilities_ = now;
      lay_out();
    }
  }

  void deliver(const TerminalInput& input, hw::KeyInput* keys) {
    if (input.interrupt && stop_signal_ == 0) stop_signal_ = SIGINT;
    if (input.suspend) suspend_asked_ = true;
    if (keys == nullptr) return;
    for (const TerminalKeyEvent& event : input.keys) {
      if (event.down) {
        keys->press(event.key);
        if (std::find(held_.begin(), held_.end(), event.key) == held_.end()) held_.push_back(event.key);
      } else {
        keys->release(event.key);
        held_.erase(std::remove(held_.begin(), held_.end(), event.key), held_.end());
      }
    }
  }

  // Until the frame is due: keys are taken as they come, the terminal is fed as it takes
  // more, and a lone Escape is let go once its timeout has passed.
  void wait_until(Clock::time_point due, hw::KeyInput& keys) {
    started_ = true;
    for (;;) {
      const auto now = Clock::now();
      if (const auto deadline = reader_.deadline(); deadline && *deadline <= now) {
        TerminalInput input;
        reader_.expire(now, input);
        deliver(input, &keys);
      }
      if (now >= due || stop_signal() != 0 || suspend_asked_) return;
      auto until = due;
      if (const auto deadline = reader_.deadline(); deadline && *deadline < until) until = *deadline;
      write_some();
      std::array<pollfd, 2> fds{{{STDIN_FILENO, POLLIN, 0}, {out_fd_, static_cast<short>(pending_.empty() ? 0 : POLLOUT), 0}}};
      const timespec timeout = to_timespec(until - now);
      if (ppoll(fds.data(), fds.size(), &timeout, nullptr) <= 0) continue;  // timeout or a signal
      if ((fds[0].revents & POLLIN) != 0) {
        TerminalInput input;
        take_input(&input);
        deliver(input, &keys);
      } else if ((fds[0].revents & (POLLHUP | POLLERR)) != 0 && stop_signal_ == 0) {
        stop_signal_ = SIGHUP;
      }
      if ((fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) write_some();
    }
  }

  // Of a frame on its way, only what finishes the cell in hand: every escape sequence
  // starts with ESC, so what comes before the next one completes the sequence or the
  // character cut in two, and the rest of the frame is stale.
  void drop_stale_output() {
    frame_bytes_.clear();
    status_asked_at_.reset();
    std::size_t next = pending_.find('\x1b', 1);
    if (next != std::string::npos && next + 1 < pending_.size() && pending_[next + 1] == '\\') next += 2;  // an image's end stays
    if (next != std::string::npos) pending_.erase(std::min(next, pending_.size()));
    else if (!pending_.empty() && pending_[0] == '\x1b') pending_.clear();
  }

  // Back to the terminal as it was: the modes left, the input still on its way read and
  // dropped, the settings back. Used at the end and before Ctrl+Z stops the process.
  void leave_terminal() {
    leaving_ = true;
    if (out_fd_ < 0) return;
    // With real releases, the keys still held (the one that ended the run) are let go first,
    // while their releases are still ours to read.
    const auto releases_until = Clock::now() + kReleasesAtEnd;
    while (kitty_pushed_ && !held_.empty() && Clock::now() < releases_until) {
      TerminalInput input;
      if (!read_input(&input, releases_until)) break;
      deliver(input, nullptr);
      for (const TerminalKeyEvent& event : input.keys)
        if (!event.down) held_.erase(std::remove(held_.begin(), held_.end(), event.key), held_.end());
    }
    drop_stale_output();
    write_all(Clock::now() + kDrainAtEnd);
    pending_.clear();
    if (kitty_pushed_) pending_ += kLeaveKittyKeyboard;
    kitty_pushed_ = false;
    reader_.set_kitty_keyboard(false);
    if (abilities_.synchronized_output) pending_ += kEndSynchronized;
    if (abilities_.xterm) pending_ += kXtermKeypadOff;
    pending_ += kLeaveScreen;
    // A terminal that answers is asked once more: its answer comes after everything it was
    // sent, so whatever it sent before (the answers still out, key reports) is read with it.
    const bool answers = answers_.device_attributes;
    const int seen_before = device_attributes_seen_;
    if (answers) pending_ += kDeviceAttributes;
    write_all(Clock::now() + kDrainAtEnd);
    const auto answer_until = Clock::now() + (answers ? kAnswerAtEnd : kLateAnswerAtEnd);
    const int wanted = answers ? seen_before + 1 : 1;  // else: the start's answer, if it is still coming
    while (device_attributes_seen_ < wanted && Clock::now() < answer_until) {
      if (!read_input(nullptr, answer_until)) break;
    }
    // Then quiet: whatever still comes (a key's repeat) is dropped until nothing has for a while.
    const auto quiet_longest = Clock::now() + kQuietAtEndLongest;
    for (auto quiet_until = Clock::now() + kQuietAtEnd; Clock::now() < quiet_until;) {
      pollfd in{STDIN_FILENO, POLLIN, 0};
      const timespec timeout = to_timespec(quiet_until - Clock::now());
      if (ppoll(&in, 1, &timeout, nullptr) <= 0) break;
      if (!take_input(nullptr)) break;
      quiet_until = std::min(Clock::now() + kQuietAtEnd, quiet_longest);
    }
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios_);
    leaving_ = false;
  }

  // Ctrl+Z, or SIGTSTP: the keys the program holds let go, the terminal put back, the process
  // stopped; when it goes on in the foreground, the screen is drawn anew and the show goes on
  // from the frame in hand.
  void suspend(std::uint64_t frame_ns, hw::KeyInput& keys) {
    suspend_asked_ = false;
    for (const hw::KeyCode key : held_) keys.release(key);
    held_.clear();
    leave_terminal();
    io::DeferredStop::stop_process();
    // Sent on into the background (bg): stopped again, as SIGTTOU does to a background
    // process that would set the terminal, until it is in the foreground.
    while (tcgetpgrp(STDIN_FILENO) >= 0 && tcgetpgrp(STDIN_FILENO) != getpgrp()) {
      ::raise(SIGTTOU);
      usleep(50'000);
    }
    continued(frame_ns);
  }

  // The terminal after the process was stopped: as the shell left it. Entered again.
  void continued(std::uint64_t frame_ns) {
    io::DeferredStop::take_continued();
    enter_raw_mode();
    pending_ += kEnterScreen;
    enter_modes();
    lay_out();
    write_some();
    pacer_.anchor(steady_clock_now(), frame_ns);
  }

  PresentStats* stats_;
  termios saved_termios_{};
  int out_fd_ = -1;
  bool own_out_fd_ = false;
  bool started_ = false, restored_ = false, leaving_ = false;
  bool kitty_pushed_ = false;
  bool suspend_asked_ = false;
  int device_attributes_seen_ = 0;
  // When the status report asked after the last frame was asked, until it is answered.
  std::optional<Clock::time_point> status_asked_at_;
  bool status_reports_work_ = true;
  int stop_signal_ = 0;  // an ending the host saw itself: Ctrl+C, a terminal that went away
  std::string pending_;  // bytes on their way to the terminal, all of which must go
  std::string frame_bytes_;  // the rest of the frame, not yet handed on: dropped if stale
  std::size_t slice_ = kFirstSlice, slice_sent_ = 0;
  double link_rate_ = 0;  // bytes a second the terminal took, smoothed (0: not yet measured)
  TerminalEnvironment environment_;
  TerminfoEntry terminfo_;
  TerminalAnswers answers_;
  TerminalAbilities abilities_;
  TerminalInput early_input_;
  std::vector<hw::KeyCode> held_;  // pressed and not yet released, as the program saw them
  CellShape shape_ = CellShape::half_blocks;
  TerminalKeyReader reader_;
  hw::ScreenImage image_, shown_image_;
  std::array<hw::u8, 768> shown_rgb_{};
  AreaSampler sampler_;
  std::vector<std::uint32_t> pixels_;
  CellScreen cells_;
  bool sixel_wanted_ = false, sixel_ = false;
  SixelScreen sixel_screen_;
  FramePacer pacer_;
};

}  // namespace

bool terminal_available() {
  return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0 && terminal_unusable_reason(std::getenv("TERM")).empty();
}

int run_in_terminal(const WindowRun& run, const std::function<void(hw::Machine&)>& program) {
  std::optional<PresentStats> stats;
  if (!open_run_stats(run.stats_path, run.inputs, run.program_name, stats)) return 1;
  // SIGWINCH has the picture laid out again at the terminal's new size.
  io::DeferredStop signals{io::DeferredStop::Run::terminal};
  hw::Machine machine(run.profile);
  std::optional<hw::u8> exit_code;
  int stop_signal = 0;
  ConsoleOutput end_screen = ConsoleOutput::ansi16;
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
    // The end screen in the colours the terminal showed it has.
    switch (host->abilities().colours) {
      case TerminalColours::truecolor: end_screen = ConsoleOutput::truecolor; break;
      case TerminalColours::palette256: end_screen = ConsoleOutput::ansi16; break;
      case TerminalColours::monochrome: end_screen = ConsoleOutput::plain; break;
    }
  }
  if (!finish_run_stats(stats, run.program_name)) return 1;
  return finish_on_console(run.program_name, machine, exit_code, stop_signal, end_screen);
}

}  // namespace host
