// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/browser/page_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "host/browser/display_frames.h"
#include "host/browser/dom_keys.h"
#include "host/browser/frame_hash.h"
#include "host/console.h"
#include "host/frame_pacer.h"
#include "host/key_names.h"
#include "host/screen_render.h"

// The page's side of each call lives in web/page.js, on the `retracePage` object.
// clang-format off
EM_JS(void, page_configure, (const char* name, int takes_images, const char* taken_codes), {
  retracePage.configure(UTF8ToString(name), takes_images !== 0, UTF8ToString(taken_codes));
});
EM_JS(int, page_test_plan_length, (), { return lengthBytesUTF8(retracePage.testPlan()) + 1; });
EM_JS(void, page_test_plan_copy, (char* out, int size), { stringToUTF8(retracePage.testPlan(), out, size); });
EM_JS(int, page_next_key, (char* code, int size), {
  const key = retracePage.nextKey();
  if (!key) return -1;
  stringToUTF8(key.code, code, size);
  return key.down ? 1 : 0;
});
EM_JS(int, page_has_request, (), { return retracePage.requests.length > 0 ? 1 : 0; });
// 1: play again; 2: an image to play (its name and bytes follow); 3: the page's own image could
// not be had (the page has said why).
EM_JS(int, page_take_request, (), { return retracePage.takeRequest(); });
EM_JS(int, page_image_name_length, (), { return lengthBytesUTF8(retracePage.image.name) + 1; });
EM_JS(void, page_image_name_copy, (char* out, int size), { stringToUTF8(retracePage.image.name, out, size); });
EM_JS(int, page_image_size, (), { return retracePage.image.bytes.length; });
EM_JS(void, page_image_copy, (hw::u8* out), { HEAPU8.set(retracePage.image.bytes, out); retracePage.image = null; });
// The picture's rows that changed, as [first, count] pairs, and the DAC's colours when they
// changed (null otherwise): the page sends just these to its canvas.
EM_JS(void, page_draw, (const hw::u8* indices, int width, int height, const int* rows, int row_pairs, const hw::u8* rgb, double frame_number), {
  retracePage.draw(HEAPU8.subarray(indices, indices + width * height), width, height,
                   HEAP32.subarray(rows >> 2, (rows >> 2) + row_pairs * 2), rgb ? HEAPU8.subarray(rgb, rgb + 768) : null, frame_number);
});
EM_JS(int, page_canvas_width, (), { return retracePage.canvasSize().width; });
EM_JS(int, page_canvas_height, (), { return retracePage.canvasSize().height; });
EM_ASYNC_JS(void, page_wait_animation_frame, (), { await retracePage.nextAnimationFrame(); });
// Until `ms` have passed or the page has a request.
EM_ASYNC_JS(void, page_wait_for_request, (double ms), { await retracePage.waitForRequest(ms); });
// A turn of the page's event loop without waiting for the display, for test mode's full speed.
EM_ASYNC_JS(void, page_wait_turn, (), { await retracePage.nextTurn(); });
EM_JS(void, page_set_state, (const char* state, int exit_code), { retracePage.setState(UTF8ToString(state), exit_code); });
EM_JS(void, page_note_end, (int mode, int cursor_row, int cursor_col), {
  retracePage.end = { mode: mode, cursor: [cursor_row, cursor_col] };
});
EM_JS(void, page_show_problems, (const char* lines), { retracePage.showProblems(UTF8ToString(lines)); });
EM_JS(void, page_log, (const char* text), { retracePage.log(UTF8ToString(text)); });
EM_JS(void, page_note_work, (double ms), { retracePage.noteWork(ms); });
EM_JS(void, page_report_test, (const hw::u32* hashes, int hash_count, int frames, const char* end, int exit_code, double run_ms), {
  retracePage.reportTest(HEAPU32.slice(hashes >> 2, (hashes >> 2) + hash_count), frames, UTF8ToString(end), exit_code, run_ms);
});
// Test mode: the frames a display of the test's rate drew, and those found to hold one-frame
// changes; the picture SharpScaler makes at the canvas's size (0xFFRRGGBB), to set against it.
EM_JS(void, page_report_display, (const double* drawn, int drawn_count, const double* changes, int change_count), {
  retracePage.test.drawn = Array.from(HEAPF64.subarray(drawn >> 3, (drawn >> 3) + drawn_count));
  retracePage.test.oneFrameChanges = Array.from(HEAPF64.subarray(changes >> 3, (changes >> 3) + change_count));
});
EM_JS(void, page_report_reference, (const hw::u32* pixels, int width, int height), {
  retracePage.test.reference = { width: width, height: height, pixels: HEAPU32.slice(pixels >> 2, (pixels >> 2) + width * height) };
});
// clang-format on

namespace host::browser {

namespace {

// The longest the program runs before the page gets its event loop back, however far behind.
constexpr double kLongestRunMs = 50;
// In test mode the page draws and handles events this often.
constexpr double kTestYieldMs = 30;
// How far ahead the end screen looks for the next frame that changes it: 70 frames, a second.
constexpr hw::u64 kFinalScreenLookahead = 70;

// The page's clock (emscripten_get_now, in milliseconds) as the pacer's host time.
FramePacer::HostTime page_time(double ms) {
  return std::chrono::duration_cast<FramePacer::HostTime>(std::chrono::duration<double, std::milli>(ms));
}

std::string pull_string(int (*length)(), void (*copy)(char*, int)) {
  const int size = length();
  std::string text(static_cast<std::size_t>(size), '\0');
  copy(text.data(), size);
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::string joined(const std::vector<std::string>& lines, char separator) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text.push_back(separator);
    text += line;
  }
  return text;
}

struct TestPlan {
  bool enabled = false;
  bool hashes = true;  // hash=no: only the frames, for measuring speed
  bool reference = false;  // reference: SharpScaler's picture of the last frame at the canvas's size
  int display_hz = 0;      // display=HZ: the frames a display refreshing at this rate would draw
  std::optional<hw::u64> frames;
  std::vector<ScheduledKey> keys;
  std::vector<std::string> problems;
};

// A number of at most `digits` decimal digits, from 1.
std::optional<hw::u64> positive_number(const std::string& text, std::size_t digits) {
  if (text.empty() || text.size() > digits) return std::nullopt;
  hw::u64 number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<hw::u64>(c - '0');
  }
  if (number == 0) return std::nullopt;
  return number;
}

// The page's address as "name=value" lines (test, frames, key, hash, reference, display).
TestPlan read_test_plan() {
  TestPlan plan;
  const std::string text = pull_string(page_test_plan_length, page_test_plan_copy);
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    const std::size_t equals = line.find('=');
    const std::string name = line.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
    if (name == "test") {
      plan.enabled = true;
    } else if (name == "frames") {
      const auto frames = positive_number(value, 12);
      if (!frames) plan.problems.push_back("frames=" + value + ": expected a number of frames from 1");
      else plan.frames = *frames;
    } else if (name == "hash") {
      plan.hashes = value != "no";
    } else if (name == "reference") {
      plan.reference = true;
    } else if (name == "display") {
      const auto hz = positive_number(value, 3);
      if (!hz) plan.problems.push_back("display=" + value + ": expected a refresh rate in Hz from 1");
      else plan.display_hz = static_cast<int>(*hz);
    } else if (name == "key") {
      if (auto problem = parse_key_schedule(value, plan.keys)) plan.problems.push_back(*problem);
    }
  }
  std::stable_sort(plan.keys.begin(), plan.keys.end(),
                   [](const ScheduledKey& a, const ScheduledKey& b) { return a.frame < b.frame; });
  return plan;
}

class PageHost : public hw::Host {
 public:
  explicit PageHost(const TestPlan& plan) : plan_(plan), frames_(plan.display_hz != 0) {}

  // A request from the page (play again, a new image) stopped the run.
  bool interrupted() const { return interrupted_; }
  bool stopped_by_frame_count() const { return stopped_by_frame_count_; }
  const std::vector<hw::u32>& hashes() const { return hashes_; }
  hw::u64 frames_seen() const { return frames_seen_; }
  double first_frame_ms() const { return first_frame_ms_; }

  void present(const hw::Frame& frame, hw::KeyInput& keys) override {
    if (page_has_request() != 0) {
      interrupted_ = true;
      throw hw::HostStop{};
    }
    if (plan_.enabled) {
      present_test(frame, keys);
      return;
    }
    if (!pacer_.anchored()) {
      pacer_.anchor(page_time(emscripten_get_now()), frame.t_ns());
      awake_since_ms_ = emscripten_get_now();
    }
    // Until the page's clock reaches this frame, each animation frame draws what the display
    // is due (DisplayFrames: the newest frame, or a one-frame change that would be lost).
    for (;;) {
      const double now = emscripten_get_now();
      if (pacer_.due(frame.t_ns()) <= page_time(now) && now - awake_since_ms_ < kLongestRunMs) break;
      wait_for_animation_frame();
      pacer_.reanchor_if_behind(page_time(awake_since_ms_), frame.t_ns());
      if (page_has_request() != 0) {
        interrupted_ = true;
        throw hw::HostStop{};
      }
    }
    frames_.add(frame);
    deliver_page_keys(keys);
  }

  // After the end: the screen the program left, as on a VGA, so that the cursor and blinking
  // characters go on, until the page asks for more. The page sleeps from one frame that
  // changes the picture (the cursor or a character blinking) to the next; it draws nothing
  // in between.
  void show_final_screen(const hw::Machine& machine) {
    const double start_ms = emscripten_get_now();
    const hw::u64 first = machine.frames_taken();
    const auto frame_at = [&](hw::u64 number) {
      return hw::Frame(number, machine.retrace_start_ns(number), machine.vga().latch(), machine.vga());
    };
    const auto due_ms = [&](hw::u64 number) {
      return start_ms + static_cast<double>(machine.retrace_start_ns(number) - machine.retrace_start_ns(first)) / 1e6;
    };
    DisplayFrames final_frames;
    final_frames.add(frame_at(first));
    for (hw::u64 number = first; page_has_request() == 0;) {
      // The next frame whose picture differs, looked for at most a second ahead.
      hw::u64 next = number + 1;
      while (next < number + kFinalScreenLookahead && frame_at(next).changed_rows().empty()) ++next;
      if (const DisplayedFrame* due = final_frames.at_refresh()) draw(*due);
      const double wait_ms = due_ms(next) - emscripten_get_now();
      if (wait_ms > 0) page_wait_for_request(wait_ms);
      // A page that slept longer than it asked (a hidden tab) goes on from now.
      const auto now_number = first + static_cast<hw::u64>((emscripten_get_now() - start_ms) * 1e6 /
                                                           static_cast<double>(machine.retrace_start_ns(first + 1) -
                                                                               machine.retrace_start_ns(first)));
      final_frames.add(frame_at(next));
      if (now_number > next) final_frames.add(frame_at(now_number));
      number = std::max(next, now_number);
    }
  }

 private:
  void present_test(const hw::Frame& frame, hw::KeyInput& keys) {
    if (frames_seen_++ == 0) first_frame_ms_ = emscripten_get_now();
    if (plan_.hashes) {
      frame.scan_out(screen_);
      hashes_.push_back(crc32_of(screen_.data(), screen_.size()));
      hashes_.push_back(crc32_of(frame.dac().data(), frame.dac().size()));
    }
    if (plan_.display_hz != 0) refresh_test_display(frame);
    else if (frames_seen_ % 16 == 0 || (plan_.frames && frame.number() + 1 >= *plan_.frames)) frames_.add(frame);
    if (plan_.frames && frame.number() + 1 >= *plan_.frames) {
      if (frames_.newest().number != frame.number()) frames_.add(frame);
      draw(frames_.newest());
      if (plan_.reference) report_reference();
      if (plan_.display_hz != 0) report_display();
      stopped_by_frame_count_ = true;
      throw hw::HostStop{};
    }
    while (next_key_ < plan_.keys.size() && plan_.keys[next_key_].frame <= frame.number()) {
      const ScheduledKey& key = plan_.keys[next_key_++];
      if (key.down) keys.press(key.key);
      else keys.release(key.key);
    }
    // Reading the page's clock is a call out of the program: every 16th frame is often enough.
    if (frames_seen_ % 16 == 0 && emscripten_get_now() - awake_since_ms_ >= kTestYieldMs) {
      draw(frames_.newest());
      page_wait_turn();
      awake_since_ms_ = emscripten_get_now();
    }
  }

  // Test mode's display: refreshes at the test's rate on the show's clock, each drawing what
  // the display is due, as the live page does at each animation frame.
  void refresh_test_display(const hw::Frame& frame) {
    const double period_ns = 1e9 / plan_.display_hz;
    if (frames_seen_ == 1) next_refresh_ns_ = static_cast<double>(frame.t_ns()) + period_ns / 2;
    while (next_refresh_ns_ < static_cast<double>(frame.t_ns())) {
      if (const DisplayedFrame* due = frames_.at_refresh()) drawn_numbers_.push_back(static_cast<double>(due->number));
      next_refresh_ns_ += period_ns;
    }
    frames_.add(frame);
  }

  void report_display() {
    std::vector<double> changes(frames_.one_frame_changes().begin(), frames_.one_frame_changes().end());
    page_report_display(drawn_numbers_.data(), static_cast<int>(drawn_numbers_.size()), changes.data(),
                        static_cast<int>(changes.size()));
  }

  // What the native window shows of the last frame at the canvas's size.
  void report_reference() {
    const int width = page_canvas_width(), height = page_canvas_height();
    const DisplayedFrame& last = frames_.newest();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    SharpScaler().scale(last.shown.screen, last.shown.rgb, width, height, pixels.data(), width);
    page_report_reference(pixels.data(), width, height);
  }

  void wait_for_animation_frame() {
    if (const DisplayedFrame* due = frames_.at_refresh()) draw(*due);
    page_note_work(emscripten_get_now() - awake_since_ms_);
    page_wait_animation_frame();
    awake_since_ms_ = emscripten_get_now();
  }

  // The canvas gets the rows of the picture that differ from what it shows, and the colours
  // when they changed; nothing at all when neither did.
  void draw(const DisplayedFrame& due) {
    const hw::ScreenImage& picture = due.shown.screen;
    if (picture.indices.empty()) return;
    const bool new_size = picture.width != on_canvas_.width || picture.height != on_canvas_.height;
    const auto width = static_cast<std::size_t>(picture.width);
    changed_rows_.clear();
    for (int row = 0; row < picture.height; ++row) {
      const std::size_t at = width * static_cast<std::size_t>(row);
      if (!new_size && std::memcmp(picture.indices.data() + at, on_canvas_.indices.data() + at, width) == 0) continue;
      if (!changed_rows_.empty() && changed_rows_[changed_rows_.size() - 2] + changed_rows_.back() == row) {
        ++changed_rows_.back();
      } else {
        changed_rows_.push_back(row);
        changed_rows_.push_back(1);
      }
    }
    const bool new_colours = new_size || due.shown.rgb != colours_on_canvas_;
    if (changed_rows_.empty() && !new_colours) return;
    page_draw(picture.indices.data(), picture.width, picture.height, changed_rows_.data(),
              static_cast<int>(changed_rows_.size() / 2), new_colours ? due.shown.rgb.data() : nullptr,
              static_cast<double>(due.number));
    on_canvas_ = picture;
    colours_on_canvas_ = due.shown.rgb;
  }

  void deliver_page_keys(hw::KeyInput& keys) {
    std::array<char, 32> code{};
    for (int down; (down = page_next_key(code.data(), static_cast<int>(code.size()))) >= 0;) {
      const auto key = pc_key_for_dom_code(code.data());
      if (!key) continue;
      if (down != 0) keys.press(*key);
      else keys.release(*key);
    }
  }

  const TestPlan& plan_;
  FramePacer pacer_;
  DisplayFrames frames_;
  double awake_since_ms_ = 0;  // when the page last gave the program the event loop back
  bool interrupted_ = false;
  bool stopped_by_frame_count_ = false;
  std::size_t next_key_ = 0;
  hw::u64 frames_seen_ = 0;
  double first_frame_ms_ = 0;
  std::vector<hw::u8> screen_;
  std::vector<hw::u32> hashes_;
  double next_refresh_ns_ = 0;
  std::vector<double> drawn_numbers_;
  hw::ScreenImage on_canvas_;  // what the canvas's picture texture holds
  std::array<hw::u8, 768> colours_on_canvas_{};
  std::vector<int> changed_rows_;
};

void wait_for_request() {
  while (page_has_request() == 0) page_wait_animation_frame();
}

// What the page asks for before a show starts: the show to play next, or none (its problems
// listed) when an image was refused.
void take_requests(const PageProgram& program, Program& show) {
  while (page_has_request() != 0) {
    const int request = page_take_request();
    if (request == 3) {
      show = nullptr;
    } else if (request == 2) {
      const std::string name = pull_string(page_image_name_length, page_image_name_copy);
      std::vector<hw::u8> bytes(static_cast<std::size_t>(page_image_size()));
      page_image_copy(bytes.data());
      std::vector<std::string> problems;
      show = program.load_image(bytes, name, problems);
      page_show_problems(joined(problems, '\n').c_str());
    }
  }
}

// The browser's console as the DOS console, as a terminal that is no terminal gets it: what DOS
// printed while no text screen showed it, then the text screen the program left, as text.
void log_dos_console(const hw::Machine& machine) {
  std::string text = dos_output_as_text(machine.dos().off_screen_output);
  if (machine.vga().mode() == hw::kModeText80x25) {
    const auto& cells = machine.vga().text_memory();
    text += draw_text_screen(std::span<const hw::u8>(cells.data(), hw::kTextScreenBytes), machine.cursor_row(),
                             machine.cursor_col(), machine.vga().dac().state().colours, ConsoleOutput::plain);
  }
  if (!text.empty()) page_log(text.c_str());
}

}  // namespace

int run_page(const PageProgram& program) {
  std::string taken;
  for (std::string_view code : program.taken_keys.empty() ? all_dom_codes() : dom_codes_for(program.taken_keys)) {
    if (!taken.empty()) taken.push_back(' ');
    taken += code;
  }
  page_configure(program.name.c_str(), program.load_image ? 1 : 0, taken.c_str());
  const TestPlan plan = read_test_plan();
  Program show = program.builtin;
  if (!plan.problems.empty()) {
    page_show_problems(joined(plan.problems, '\n').c_str());
    show = nullptr;
  }
  for (;;) {
    take_requests(program, show);
    if (!show) {
      page_set_state("refused", -1);
      wait_for_request();
      continue;
    }
    PageHost host(plan);
    hw::Machine machine;
    machine.set_host(&host);
    page_set_state("running", -1);
    const std::optional<hw::u8> exit_code = machine.run(show);
    const double run_ms = emscripten_get_now() - host.first_frame_ms();
    machine.set_host(nullptr);
    if (host.interrupted()) continue;

    log_dos_console(machine);
    if (plan.enabled) {
      page_report_test(host.hashes().data(), static_cast<int>(host.hashes().size()),
                       static_cast<int>(host.frames_seen()), host.stopped_by_frame_count() ? "frames" : "exit",
                       exit_code ? *exit_code : 0, run_ms);
    }
    page_note_end(machine.vga().mode(), machine.cursor_row(), machine.cursor_col());
    page_set_state("ended", exit_code ? *exit_code : -1);
    host.show_final_screen(machine);
  }
}

}  // namespace host::browser
