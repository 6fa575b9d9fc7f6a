// SPDX-License-Identifier: GPL-3.0-or-later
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

// The show `retrace new` writes, as a folder `to` (and the folders above it).
void copy_new_show(const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy(fs::path(RETRACE_SOURCE_DIR) / "authoring/new_show", to);
  fs::remove(to / "make_art.py");
}

class Watch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("retrace_watch_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    copy_new_show(dir_);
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

// The show's folder goes away and comes back, as a shell's mv or rm and a checkout would do
// it: while it is away the build names the missing files, when it is back the show plays, and
// a save after that is seen.
TEST_F(Watch, AShowFolderThatGoesAwayAndComesBackIsFollowed) {
  struct Journey {
    const char* what;
    std::function<void(const fs::path& outer, const fs::path& show)> away, back;
  };
  const auto moved_away = [](const fs::path& folder) { fs::rename(folder, folder.string() + ".away"); };
  const auto moved_back = [](const fs::path& folder) { fs::rename(folder.string() + ".away", folder); };
  const std::vector<Journey> journeys = {
      {"moved away and back", [&](const fs::path&, const fs::path& show) { moved_away(show); },
       [&](const fs::path&, const fs::path& show) { moved_back(show); }},
      {"deleted and made again", [](const fs::path&, const fs::path& show) { fs::remove_all(show); },
       [](const fs::path&, const fs::path& show) { copy_new_show(show); }},
      {"the folder above it moved away and back", [&](const fs::path& outer, const fs::path&) { moved_away(outer); },
       [&](const fs::path& outer, const fs::path&) { moved_back(outer); }},
      {"the folder above it deleted and made again", [](const fs::path& outer, const fs::path&) { fs::remove_all(outer); },
       [](const fs::path&, const fs::path& show) { copy_new_show(show); }},
  };
  for (std::size_t j = 0; j < journeys.size(); ++j) {
    const Journey& journey = journeys[j];
    SCOPED_TRACE(journey.what);
    const fs::path outer = dir_ / ("journey" + std::to_string(j)) / "outer";
    const fs::path show = outer / "show";
    copy_new_show(show);
    std::vector<std::pair<int, bool>> runs_seen;  // (run, graphics at frame 30)
    HeadlessScreen screen([&](int run, hw::u64 frame, const Seen& s, hw::KeyInput&) {
      if (frame == 30) runs_seen.push_back({run, s.graphics});
      if (frame != 40) return go_on;
      switch (run) {
        case 1: journey.away(outer, show); break;
        case 2: journey.back(outer, show); break;
        case 3: save_in_place(show / "path.txt", read_text(show / "path.txt") + "# touched\n"); break;
        default: return close_window;
      }
      return go_on;
    });
    FileWatcher watcher;
    ASSERT_TRUE(watcher.ok());
    EXPECT_EQ(watch_and_play((show / "show.toml").string(), screen, watcher, [&](const std::string& l) { log_.push_back(l); }), 0);
    EXPECT_EQ(runs_seen, (std::vector<std::pair<int, bool>>{{1, true}, {2, false}, {3, true}, {4, true}}));
  }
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

// The rows the problem screen shows for these problems.
std::vector<std::string> problem_screen_rows(const std::vector<std::string>& problems) {
  Seen shown;
  HeadlessScreen screen([&](int, hw::u64 frame, const Seen& s, hw::KeyInput&) {
    shown = s;
    return frame == 2 ? close_window : go_on;
  });
  const std::function<bool()> never = [] { return false; };
  screen.run(problem_screen("dir/show.toml", problems), never, [] {});
  return shown.rows;
}

// More problems than rows: as many as fit, long ones wrapped, then a row that says how many
// are left; code page 437 characters as themselves, the rest as "?".
TEST(ProblemScreen, FillsTheRowsItHasAndSaysHowManyDidNotFit) {
  std::vector<std::string> problems = {"a.txt:1:2: " + std::string(100, 'x'), "b.txt:3: \u2554\u2550 box \u20ac"};
  for (int i = 0; i < 30; ++i) problems.push_back("c.txt:" + std::to_string(i + 10) + ":1: more");
  const std::vector<std::string> rows = problem_screen_rows(problems);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], " show.toml: the build found 32 problems. Save a file to build again, or press R.");
  EXPECT_EQ(rows[1], "a.txt:1:2: " + std::string(69, 'x'));
  EXPECT_EQ(rows[2], "  " + std::string(31, 'x'));
  EXPECT_EQ(rows[3], "b.txt:3: \xC9\xCD box ?");
  EXPECT_EQ(rows[4], "c.txt:10:1: more");
  EXPECT_EQ(rows[23], "c.txt:29:1: more");
  EXPECT_EQ(rows[24], "... and 10 more (all of them in the terminal)");
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A long problem breaks at the last space that fits and goes on two columns in; only a word
// longer than a row is cut.
TEST(ProblemScreen, WrapsLongProblemsAtSpacesOnIndentedRows) {
  struct Case {
    std::string problem;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"lamplight/script.txt:12:5: unknown escape {fastr} (known: {restart} {faster} {slower} {pop-restore} {pop} "
       "{push X Y Z} {copy A B C} {byte N})",
       {"lamplight/script.txt:12:5: unknown escape {fastr} (known: {restart} {faster}",
        "  {slower} {pop-restore} {pop} {push X Y Z} {copy A B C} {byte N})"}},
      // A word that ends at the last column fills the row; the space after it starts no row.
      {"f.txt:1:2:" + repeated(" abcdefghi", 10),
       {"f.txt:1:2:" + repeated(" abcdefghi", 7), "  abcdefghi abcdefghi abcdefghi"}},
      // The indented rows are two columns shorter.
      {"f.txt:1:2:" + repeated(" abcdefghi", 15),
       {"f.txt:1:2:" + repeated(" abcdefghi", 7), "  abcdefghi" + repeated(" abcdefghi", 6), "  abcdefghi"}},
      {"f.txt:1:2: " + std::string(200, 'y') + " end",
       {"f.txt:1:2: " + std::string(69, 'y'), "  " + std::string(78, 'y'), "  " + std::string(53, 'y') + " end"}},
      {"f.txt:1:2: " + std::string(69, 'z'), {"f.txt:1:2: " + std::string(69, 'z')}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> rows = problem_screen_rows({c.problem});
    ASSERT_EQ(rows.size(), 25u);
    const std::vector<std::string> problem_rows(rows.begin() + 1, rows.begin() + 1 + static_cast<std::ptrdiff_t>(c.rows.size()));
    EXPECT_EQ(problem_rows, c.rows) << c.problem;
    EXPECT_EQ(rows[1 + c.rows.size()], "") << c.problem;
  }
}

// A problem counts the rows it wraps to: one of three rows (two had it been cut at column 80)
// leaves room for 20 short ones, or 21 when nothing comes after them.
TEST(ProblemScreen, CountsWhatDidNotFitByTheWrappedRows) {
  const std::string three_rows = "f.txt:1:2:" + repeated(" abcdefghi", 15);
  for (const int short_ones : {22, 21}) {
    std::vector<std::string> problems = {three_rows};
    for (int i = 0; i < short_ones; ++i) problems.push_back("c.txt:" + std::to_string(i + 1) + ":1: more");
    const std::vector<std::string> rows = problem_screen_rows(problems);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[3], "  abcdefghi");
    EXPECT_EQ(rows[23], "c.txt:20:1: more");
    EXPECT_EQ(rows[24], short_ones == 22 ? "... and 2 more (all of them in the terminal)" : "c.txt:21:1: more");
  }
}

}  // namespace
