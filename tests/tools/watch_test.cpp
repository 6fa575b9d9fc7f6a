// play --watch driven headless: the watch loop runs the show on a screen that records every
// frame, while the test saves the show's files between frames as an editor would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/window_session.h"
#include "tools/retrace/watch.h"

namespace {

namespace fs = std::filesystem;
using retrace::FileWatcher;
using retrace::watch_and_play;
using retrace::problem_screen;

// What one frame showed: the mode and, in text mode, the screen's characters row by row.
struct Seen {
  bool graphics = false;
  std::vector<std::string> rows;
};

Seen seen(const hw::Frame& frame, const hw::Machine& machine) {
  Seen s;
  s.graphics = frame.graphics();
  if (!s.graphics) {
    const auto& text = machine.vga().text_memory();
    for (int row = 0; row < 25; ++row) {
      std::string line;
      for (int col = 0; col < 80; ++col) line += static_cast<char>(text[(row * 80 + col) * 2]);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      s.rows.push_back(line);
    }
  }
  return s;
}

// What a step asks of the screen after a frame.
enum Then { go_on = 0, close_window = 1, press_r = 2 };

// A ProgramScreen without a window. After every frame it calls `step(run, frame, seen, keys)`,
// which may type keys and save files, and answers go on, close the window, or R (the window's
// own key to start again).
class HeadlessScreen : public host::ProgramScreen {
 public:
  using Step = std::function<int(int run, hw::u64 frame, const Seen& seen, hw::KeyInput& keys)>;
  explicit HeadlessScreen(Step step) : step_(std::move(step)) {}
  int runs() const { return runs_; }

  host::RunOutcome run(const std::function<void(hw::Machine&)>& program, const std::function<bool()>& interrupt,
                       const std::function<void()>& on_first_frame) override {
    hw::Machine machine;
    Recorder recorder(*this, machine, interrupt, on_first_frame);
    machine.set_host(&recorder);
    ++runs_;
    host::run_then_hold_last_screen(machine, program);
    return recorder.outcome;
  }

 private:
  struct Recorder : hw::Host {
    Recorder(HeadlessScreen& owner, const hw::Machine& watched, const std::function<bool()>& stop_asked,
             const std::function<void()>& first_frame)
        : screen(owner), machine(watched), interrupt(stop_asked), on_first_frame(first_frame) {}
    void present(const hw::Frame& frame, hw::KeyInput& keys) override {
      if (frame.number() == 0) on_first_frame();
      // A run that never ends would be a fault of the loop: stop it rather than hang.
      const int then = frame.number() > 5000 ? close_window : screen.step_(screen.runs_, frame.number(), seen(frame, machine), keys);
      if (then != go_on) {
        outcome.end = then == press_r ? host::RunEnd::restart_key : host::RunEnd::window_closed;
        throw hw::HostStop{};
      }
      if (interrupt()) {
        outcome.end = host::RunEnd::interrupted;
        throw hw::HostStop{};
      }
    }
    HeadlessScreen& screen;
    const hw::Machine& machine;
    const std::function<bool()>& interrupt;
    const std::function<void()>& on_first_frame;
    host::RunOutcome outcome;
  };

  Step step_;
  int runs_ = 0;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A save as most editors make it: a new file renamed over the old one.
void save_by_rename(const fs::path& path, const std::string& text) {
  const fs::path temporary = path.string() + ".new";
  std::ofstream(temporary, std::ios::binary) << text;
  fs::rename(temporary, path);
}

// A save in place: the file truncated and written again.
void save_in_place(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class Watch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("retrace_watch_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::copy(fs::path(RETRACE_SOURCE_DIR) / "authoring/new_show", dir_);
    fs::remove(dir_ / "make_art.py");
    good_script_ = read_text(dir_ / "script.txt");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  std::string good_script_;
  std::vector<std::string> log_;
};

TEST_F(Watch, ABrokenSaveShowsItsProblemsAndTheNextGoodSavePlaysAgain) {
  const fs::path script = dir_ / "script.txt";
  const std::string broken = good_script_.substr(0, good_script_.find("{restart}"));  // no restart: a limit breaks
  std::string broken_escape = good_script_;
  broken_escape.replace(broken_escape.find("{faster}"), 8, "{fastr}");
  std::vector<int> graphics_runs, problem_runs;
  std::vector<std::string> problem_rows;

  HeadlessScreen screen([&](int run, hw::u64 frame, const Seen& s, hw::KeyInput&) {
    if (frame == 30) {
      if (s.graphics) graphics_runs.push_back(run);
      else if (!s.rows.empty()) {
        problem_runs.push_back(run);
        if (problem_rows.empty()) problem_rows = s.rows;
      }
    }
    if (frame != 40) return go_on;
    switch (run) {
      case 1: save_by_rename(script, broken_escape); break;  // run 2 shows the problem
      case 2: save_in_place(script, good_script_); break;    // run 3 plays again
      case 3: save_in_place(script, broken); break;          // run 4: a broken limit
      case 4: save_by_rename(script, good_script_); break;   // run 5 plays
      default: return close_window;
    }
    return go_on;
  });
  FileWatcher watcher;
  ASSERT_TRUE(watcher.ok());
  const std::string show = (dir_ / "show.toml").string();
  EXPECT_EQ(watch_and_play(show, screen, watcher, [&](const std::string& line) { log_.push_back(line); }), 0);

  EXPECT_EQ(screen.runs(), 5);
  EXPECT_EQ(graphics_runs, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(problem_runs, (std::vector<int>{2, 4}));
  // The problem screen: a title, then the problem as the terminal shows it, at its line and column.
  ASSERT_EQ(problem_rows.size(), 25u);
  EXPECT_EQ(problem_rows[0], " show.toml: the build found 1 problem. Save a file to build again, or press R.");
  const std::string expected = script.string() + ":3:28: unknown escape {fastr}";
  EXPECT_EQ(problem_rows[1].substr(0, expected.size()), expected) << problem_rows[1];
  EXPECT_EQ(problem_rows[4], "");
  // The terminal gets the same problem lines, and one line for each build after a change.
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_[0].substr(0, expected.size()), expected);
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(), [](const std::string& l) { return l.find("ms after the change") != std::string::npos; }), 4);
}

TEST_F(Watch, AShowEndedByItsKeyHoldsItsEndScreenUntilTheNextSaveAndOtherFilesAreIgnored) {
  std::vector<std::pair<int, bool>> later_runs;  // (run, graphics at frame 30)
  hw::u64 last_frame_of_run_1 = 0;
  HeadlessScreen screen([&](int run, hw::u64 frame, const Seen& s, hw::KeyInput& keys) {
    if (run == 1) {
      last_frame_of_run_1 = frame;
      if (frame == 100) keys.press(hw::KeyCode{0x01});  // Escape ends the show: tile clear, end screen
      if (frame == 101) keys.release(hw::KeyCode{0x01});
      if (frame == 700) save_in_place(dir_ / "notes.txt", "a file the build never read");
      if (frame == 800) {
        EXPECT_FALSE(s.graphics);  // the end screen, held
        EXPECT_NE(s.rows[0].find("A NEW SHOW"), std::string::npos) << s.rows[0];
        save_in_place(dir_ / "path.txt", read_text(dir_ / "path.txt") + "# touched\n");
      }
      return go_on;
    }
    if (frame == 30) later_runs.push_back({run, s.graphics});
    return frame == 30 ? close_window : go_on;
  });
  FileWatcher watcher;
  ASSERT_TRUE(watcher.ok());
  EXPECT_EQ(watch_and_play((dir_ / "show.toml").string(), screen, watcher, [&](const std::string& l) { log_.push_back(l); }), 0);
  EXPECT_EQ(screen.runs(), 2);
  EXPECT_EQ(last_frame_of_run_1, 800u);  // the notes did not end it; the path's save did, at once
  EXPECT_EQ(later_runs, (std::vector<std::pair<int, bool>>{{2, true}}));
}

TEST_F(Watch, AFileThatDoesNotExistYetIsWatchedAndBuildsWhenItAppears) {
  fs::remove(dir_ / "end.txt");
  std::vector<bool> problems_shown;
  HeadlessScreen screen([&](int run, hw::u64 frame, const Seen& s, hw::KeyInput&) {
    if (frame == 30) problems_shown.push_back(!s.graphics);
    if (run == 1 && frame == 40) save_by_rename(dir_ / "end.txt", "{fg yellow}BACK AGAIN\n");
    return run == 2 && frame == 40 ? close_window : go_on;
  });
  FileWatcher watcher;
  EXPECT_EQ(watch_and_play((dir_ / "show.toml").string(), screen, watcher, [&](const std::string& l) { log_.push_back(l); }), 0);
  EXPECT_EQ(problems_shown, (std::vector<bool>{true, false}));
}

// R starts a good show again from its first frame without a build; on the problem screen it
// builds again.
TEST_F(Watch, RStartsTheShowAgainAndOnTheProblemScreenBuildsAgain) {
  save_in_place(dir_ / "script.txt", "{fastr}");
  std::vector<std::pair<int, bool>> runs_seen;  // (run, graphics at frame 30)
  HeadlessScreen screen([&](int run, hw::u64 frame, const Seen& s, hw::KeyInput&) {
    if (frame == 30) runs_seen.push_back({run, s.graphics});
    if (frame != 40) return go_on;
    if (run == 1) {
      save_in_place(dir_ / "script.txt", good_script_);  // R comes before the watcher hears of it
      return press_r;
    }
    return run == 2 ? press_r : close_window;
  });
  FileWatcher watcher;
  EXPECT_EQ(watch_and_play((dir_ / "show.toml").string(), screen, watcher, [&](const std::string& l) { log_.push_back(l); }), 0);
  EXPECT_EQ(runs_seen, (std::vector<std::pair<int, bool>>{{1, false}, {2, true}, {3, true}}));
  // Only the first build had problems, and no build followed a change.
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(), [](const std::string& l) { return l.find("after the change") != std::string::npos; }), 0);
}

// More problems than rows: as many as fit, long ones wrapped, then a row that says how many
// are left; code page 437 characters as themselves, the rest as "?".
TEST(ProblemScreen, FillsTheRowsItHasAndSaysHowManyDidNotFit) {
  std::vector<std::string> problems = {"a.txt:1:2: " + std::string(100, 'x'), "b.txt:3: \u2554\u2550 box \u20ac"};
  for (int i = 0; i < 30; ++i) problems.push_back("c.txt:" + std::to_string(i + 10) + ":1: more");
  Seen shown;
  HeadlessScreen screen([&](int, hw::u64 frame, const Seen& s, hw::KeyInput&) {
    shown = s;
    return frame == 2 ? close_window : go_on;
  });
  const std::function<bool()> never = [] { return false; };
  screen.run(problem_screen("dir/show.toml", problems), never, [] {});
  ASSERT_EQ(shown.rows.size(), 25u);
  EXPECT_EQ(shown.rows[0], " show.toml: the build found 32 problems. Save a file to build again, or press R.");
  EXPECT_EQ(shown.rows[1], "a.txt:1:2: " + std::string(69, 'x'));
  EXPECT_EQ(shown.rows[2], std::string(31, 'x'));
  EXPECT_EQ(shown.rows[3], "b.txt:3: \xC9\xCD box ?");
  EXPECT_EQ(shown.rows[4], "c.txt:10:1: more");
  EXPECT_EQ(shown.rows[23], "c.txt:29:1: more");
  EXPECT_EQ(shown.rows[24], "... and 10 more (all of them in the terminal)");
}

}  // namespace
