// SPDX-License-Identifier: GPL-3.0-or-later
// The shows in a real terminal: tmux panes with no display about, driven by send-keys and
// read back with capture-pane. Each test runs its own tmux server; the pane starts an
// interactive shell whose start-up file runs the program, so that the shell's prompt comes
// after the program exactly as it would for a user.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "hw/vga/code_page_437.h"
#include "host/terminal_picture.h"
#include "intro/image_file.h"
#include "tests/host/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tmux_pane::wait_for;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string bin(const char* program) {
  const char* dir = std::getenv("RETRACE_BIN");
  return std::string(dir != nullptr ? dir : "build/bin") + "/" + program;
}

int distance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16}) d += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
  return d;
}

// One program in one pane of its own tmux server.
class PaneRun {
 public:
  struct Options {
    int width = 80, height = 24;
    std::string colorterm = "truecolor";
    std::string command;  // run by the shell's start-up file, in the run's folder
  };

  // `tmux_conf`: more lines for the server's configuration.
  PaneRun(const std::string& name, const Options& options, const std::string& tmux_conf = {})
      : dir_(fs::temp_directory_path() / ("retrace_tmux_" + name + "_" + std::to_string(::getpid()))),
        server_(name, (dir_ / "tmux.conf").string()) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A pane whose shell ends stays to be read, so that a failure shows what it printed.
    std::ofstream(dir_ / "tmux.conf") << "set -g remain-on-exit on\n" << tmux_conf;
    std::ofstream(dir_ / "rc") << "PS1='ready$ '\ncd '" << dir_.string() << "'\nstty -g > before.txt\n"
                               << options.command << "\necho $? > rc.txt\nstty -g > after.txt\n";
    // No display: the program must find the terminal by itself.
    const std::string shell = "env -u DISPLAY -u WAYLAND_DISPLAY -u RETRACE_HOST" +
                              (options.colorterm.empty() ? std::string(" -u COLORTERM") : " COLORTERM=" + options.colorterm) +
                              " bash --noprofile --rcfile '" + (dir_ / "rc").string() + "' -i";
    started_ = server_.run("new-session -d -x " + std::to_string(options.width) + " -y " + std::to_string(options.height) +
                           " \"" + shell + "\" 2>&1");
  }
  ~PaneRun() {
    server_.run("kill-server 2>/dev/null");
    fs::remove_all(dir_);
  }

  const tmux_pane::Server& tmux() const { return server_; }
  const fs::path& dir() const { return dir_; }
  tmux_pane::Pane pane() const { return tmux_pane::parse(server_.capture()); }
  bool showing() const { return server_.format("alternate_on") == "1"; }
  std::optional<int> exit_code() const {
    const std::string rc = read_file(dir_ / "rc.txt");
    if (rc.empty()) return std::nullopt;
    return std::stoi(rc);
  }
  bool ended() const { return exit_code().has_value(); }
  void keys(const std::string& arguments) const { server_.run("send-keys -t 0 " + arguments); }
  std::string diagnostics() const {
    return "tmux new-session said: " + started_ + "\nsessions: " + server_.run("list-sessions 2>&1") +
           "pane dead: " + server_.format("pane_dead") + "\npane:\n" + server_.plain() + "\nstderr:\n" +
           read_file(dir_ / "err.txt");
  }

 private:
  fs::path dir_;
  tmux_pane::Server server_;
  std::string started_;
};

// The built-in picture as the screen shows it: 320 x 200 pixels in 8-bit colours.
struct Picture {
  std::vector<std::uint32_t> rgb;
  std::uint32_t at(int x, int y) const { return rgb[std::size_t(y) * 320 + std::size_t(x)]; }
};

Picture builtin_picture() {
  const intro::IntroBlocks blocks = intro::builtin_image();
  const auto& block = blocks.picture_block();
  Picture picture;
  picture.rgb.resize(64000);
  for (std::size_t i = 0; i < 64000; ++i) {
    const std::size_t e = std::size_t{block.pixels[i]} * 3;
    const auto c = [&](std::size_t k) { return std::uint32_t(block.palette[e + k] & 0x3F) * 255 / 63; };
    picture.rgb[i] = c(0) << 16 | c(1) << 8 | c(2);
  }
  return picture;
}

// The share of the picture's half cells whose colour in the pane is within `tolerance` of
// the picture's colour at the half cell's centre (the scroller and palette cycling cover
// the rest, and averaging blurs edges).
double share_showing_picture(const tmux_pane::Pane& pane, const host::CellLayout& layout, const Picture& picture,
                             int tolerance) {
  int close = 0, total = 0;
  for (int row = 0; row < layout.height; ++row) {
    for (int col = 0; col < layout.width; ++col) {
      const tmux_pane::Cell* cell = pane.at(layout.y + row, layout.x + col);
      const tmux_pane::Halves h = cell != nullptr ? tmux_pane::halves(*cell) : tmux_pane::Halves{};
      for (int half = 0; half < 2; ++half) {
        ++total;
        const int px = int((col + 0.5) * 320 / layout.width);
        const int py = int((row * 2 + half + 0.5) * 200 / (layout.height * 2));
        const auto shown = half == 0 ? h.top : h.bottom;
        close += shown.has_value() && distance(*shown, picture.at(px, py)) <= tolerance;
      }
    }
  }
  return total > 0 ? double(close) / total : 0.0;
}

// The columns and rows that show anything but black: where the picture is.
struct Extent {
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};
Extent lit_extent(const tmux_pane::Pane& pane) {
  Extent e;
  for (int row = 0; row < int(pane.rows.size()); ++row) {
    for (int col = 0; col < int(pane.rows[std::size_t(row)].size()); ++col) {
      const tmux_pane::Halves h = tmux_pane::halves(pane.rows[std::size_t(row)][std::size_t(col)]);
      if (h.top.value_or(0) == 0 && h.bottom.value_or(0) == 0) continue;
      e.left = std::min(e.left, col);
      e.right = std::max(e.right, col);
      e.top = std::min(e.top, row);
      e.bottom = std::max(e.bottom, row);
    }
  }
  return e;
}

class Terminal : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
    }
  }
};

TEST_F(Terminal, IntroShowsThePicturesColoursInTruecolorAndIn256Colours) {
  struct Case {
    const char* colorterm;
    int tolerance;
  };
  const Picture picture = builtin_picture();
  // In 256 colours a dot is one of the palette entries around its colour: the nearest, or
  // where the two mix nearer, either of them by the dither pattern, up to a cube step off.
  for (const Case c : {Case{"truecolor", 40}, Case{"", 100}}) {
    SCOPED_TRACE(std::string("COLORTERM=") + c.colorterm);
    PaneRun run(std::string("colours") + (c.colorterm[0] != '\0' ? "24" : "256"),
                {80, 24, c.colorterm, "'" + bin("intro") + "' 2> err.txt"});
    const host::CellLayout layout = host::layout_cells(80, 24);
    double best = 0;
    const bool shown = wait_for(
        [&] {
          best = std::max(best, share_showing_picture(run.pane(), layout, picture, c.tolerance));
          return best > 0.6;
        },
        30s);
    EXPECT_TRUE(shown) << "best share " << best << "\n" << run.diagnostics();
    // 256 colours: every colour change names a palette entry, never a 24-bit colour.
    const std::string capture = run.tmux().capture();
    if (c.colorterm[0] == '\0') {
      EXPECT_EQ(capture.find("38;2;"), std::string::npos);
    }
    run.keys("Escape");
    EXPECT_TRUE(wait_for([&] { return run.ended(); }, 20s)) << run.diagnostics();
  }
}

TEST_F(Terminal, SextantsWhenAskedFor) {
  PaneRun run("sextants", {80, 24, "truecolor", "RETRACE_TERMINAL_CELLS=sextants '" + bin("intro") + "' 2> err.txt"});
  int sextants = 0;
  EXPECT_TRUE(wait_for(
      [&] {
        sextants = 0;
        for (const auto& row : run.pane().rows)
          for (const tmux_pane::Cell& cell : row) sextants += cell.ch >= 0x1FB00 && cell.ch <= 0x1FB3B;
        return sextants > 200;
      },
      30s))
      << sextants << " sextant cells\n" << run.diagnostics();
  run.keys("Escape");
  EXPECT_TRUE(wait_for([&] { return run.ended(); }, 20s)) << run.diagnostics();
}

TEST_F(Terminal, KeypadMinusEndsTheIntroMainMinusDoesNotAndTheEndScreenComesBeforeThePrompt) {
  PaneRun run("keypad", {100, 30, "truecolor", "'" + bin("intro") + "' 2> err.txt"});
  ASSERT_TRUE(wait_for([&] { return run.showing() && lit_extent(run.pane()).right >= 0; }, 30s)) << run.diagnostics();
  run.keys("-l -- -");  // the main row's minus: the intro's key filter keeps it away
  EXPECT_FALSE(wait_for([&] { return run.ended(); }, 1500ms)) << run.diagnostics();
  run.keys("KP-");
  ASSERT_TRUE(wait_for([&] { return run.ended(); }, 20s)) << run.diagnostics();
  EXPECT_EQ(run.exit_code(), 0);

  // The main screen again, with the end screen's rows in order and the prompt right below.
  std::vector<std::string> lines;
  ASSERT_TRUE(wait_for(
      [&] {
        std::istringstream in(run.tmux().plain());
        lines.clear();
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return !lines.empty() && std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("ready$", 0) == 0; });
      },
      10s))
      << run.diagnostics();
  EXPECT_EQ(run.tmux().format("alternate_on"), "0");
  const intro::IntroBlocks blocks = intro::builtin_image();
  const auto& end_screen = blocks.fields().end_screen;
  std::size_t next = 0;
  int last_row = -1, rows_found = 0;
  for (int row = 0; row < 25; ++row) {
    std::string text;
    for (int col = 0; col < 80; ++col) {
      const hw::u8 ch = end_screen[(row * 80 + col) * 2];
      if (hw::cp437_is_blank(ch)) text.push_back(' ');
      else hw::append_utf8(text, hw::cp437_to_unicode(ch));
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty()) continue;
    const auto found = std::find(lines.begin() + std::ptrdiff_t(next), lines.end(), text);
    ASSERT_NE(found, lines.end()) << "end screen row " << row << " \"" << text << "\" missing in order:\n" << run.diagnostics();
    next = std::size_t(found - lines.begin()) + 1;
    last_row = int(found - lines.begin());
    ++rows_found;
  }
  EXPECT_GT(rows_found, 3);
  const auto prompt = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("ready$", 0) == 0; });
  const int prompt_row = int(prompt - lines.begin());
  EXPECT_GT(prompt_row, last_row);
  EXPECT_LE(prompt_row, last_row + 2) << run.diagnostics();
}

TEST_F(Terminal, TheEndScreenReadsOnALightBackground) {
  // A pane in black on white, as xterm's and mlterm's defaults are: every character of the
  // end screen has a background of its own, never the pane's white.
  for (const char* colorterm : {"truecolor", ""}) {
    SCOPED_TRACE(std::string("COLORTERM=") + colorterm);
    PaneRun run(std::string("light") + (colorterm[0] != '\0' ? "24" : "16"),
                {80, 30, colorterm, "'" + bin("intro") + "' 2> err.txt"}, "set -g window-style bg=white,fg=black\n");
    ASSERT_TRUE(wait_for([&] { return run.showing() && lit_extent(run.pane()).right >= 0; }, 30s)) << run.diagnostics();
    run.keys("Escape");
    ASSERT_TRUE(wait_for([&] { return run.ended() && run.tmux().plain().find("ready$") != std::string::npos; }, 20s))
        << run.diagnostics();
    const tmux_pane::Pane pane = run.pane();
    int characters = 0;
    for (const auto& row : pane.rows) {
      for (const tmux_pane::Cell& cell : row) {
        if (cell.ch == ' ' || !cell.fg) continue;  // the prompt and the blanks after rows are the pane's own
        ++characters;
        ASSERT_TRUE(cell.bg.has_value()) << "a character on the pane's own background\n" << run.diagnostics();
        EXPECT_NE(*cell.bg, 0xFFFFFFu);
        EXPECT_GT(distance(*cell.fg, *cell.bg), 60);
      }
    }
    EXPECT_GT(characters, 100) << run.diagnostics();
  }
}

TEST_F(Terminal, AnyKeyEndsTheRoster) {
  PaneRun run("roster", {80, 24, "truecolor", "'" + bin("roster") + "' 2> err.txt"});
  ASSERT_TRUE(wait_for([&] { return run.showing() && lit_extent(run.pane()).right >= 0; }, 30s)) << run.diagnostics();
  run.keys("x");
  ASSERT_TRUE(wait_for([&] { return run.ended(); }, 20s)) << run.diagnostics();
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.tmux().format("alternate_on"), "0");
}

TEST_F(Terminal, SigtermLeavesThePaneAsItWasAndUsable) {
  PaneRun run("sigterm", {80, 24, "truecolor", "bash -c 'echo $$ > pid.txt; exec \"$0\"' '" + bin("intro") + "' 2> err.txt"});
  ASSERT_TRUE(wait_for([&] { return run.showing() && lit_extent(run.pane()).right >= 0; }, 30s)) << run.diagnostics();
  EXPECT_EQ(run.tmux().format("keypad_flag"), "1");  // application keypad mode while it runs
  EXPECT_EQ(run.tmux().format("cursor_flag"), "0");
  const int pid = std::atoi(read_file(run.dir() / "pid.txt").c_str());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_TRUE(wait_for([&] { return run.ended() && !read_file(run.dir() / "after.txt").empty(); }, 20s)) << run.diagnostics();
  EXPECT_EQ(run.exit_code(), 128 + SIGTERM);
  EXPECT_EQ(read_file(run.dir() / "after.txt"), read_file(run.dir() / "before.txt"));  // the same stty settings
  EXPECT_EQ(run.tmux().format("alternate_on"), "0");
  EXPECT_EQ(run.tmux().format("keypad_flag"), "0");
  EXPECT_EQ(run.tmux().format("cursor_flag"), "1");
  // The shell takes a command and answers it.
  run.keys("'echo $((6 * 7))' Enter");
  EXPECT_TRUE(wait_for(
      [&] {
        std::istringstream in(run.tmux().plain());
        for (std::string line; std::getline(in, line);)
          if (line == "42") return true;
        return false;
      },
      10s))
      << run.diagnostics();
}

TEST_F(Terminal, RetraceHostWindowForbidsTheTerminalAndPlayTerminalUsesIt) {
  {
    PaneRun run("window-only", {80, 24, "truecolor", "RETRACE_HOST=window '" + bin("intro") + "' 2> err.txt"});
    ASSERT_TRUE(wait_for([&] { return run.ended(); }, 20s)) << run.diagnostics();
    EXPECT_EQ(run.exit_code(), 1);
    const std::string err = read_file(run.dir() / "err.txt");
    EXPECT_EQ(err.rfind("intro: cannot open a window: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(run.tmux().format("alternate_on"), "0");
  }
  {
    PaneRun run("play-terminal", {80, 24, "truecolor",
                                  "'" + bin("retrace") + "' export intro i.img && '" + bin("retrace") +
                                      "' play i.img --terminal 2> err.txt"});
    ASSERT_TRUE(wait_for([&] { return run.showing() && lit_extent(run.pane()).right >= 0; }, 30s)) << run.diagnostics();
    run.keys("Escape");
    ASSERT_TRUE(wait_for([&] { return run.ended(); }, 20s)) << run.diagnostics();
    EXPECT_EQ(run.exit_code(), 0);
  }
}

TEST_F(Terminal, ADumbTerminalIsRefusedInOneLineThatNamesTerm) {
  for (const char* host_setting : {"", "RETRACE_HOST=terminal "}) {
    SCOPED_TRACE(host_setting);
    PaneRun run(std::string("dumb") + (host_setting[0] != '\0' ? "forced" : ""),
                {80, 24, "truecolor", std::string(host_setting) + "TERM=dumb '" + bin("intro") + "' 2> err.txt"});
    ASSERT_TRUE(wait_for([&] { return run.ended(); }, 20s)) << run.diagnostics();
    EXPECT_EQ(run.exit_code(), 1);
    const std::string err = read_file(run.dir() / "err.txt");
    EXPECT_NE(err.find("TERM is dumb"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(run.tmux().format("alternate_on"), "0");
  }
}

TEST_F(Terminal, AResizeDuringTheShowRedrawsAtTheNewSize) {
  PaneRun run("resize", {80, 24, "truecolor", "'" + bin("intro") + "' 2> err.txt"});
  const auto fills = [&run](int columns, int rows) {
    const host::CellLayout layout = host::layout_cells(columns, rows);
    const tmux_pane::Pane pane = run.pane();
    const Extent e = lit_extent(pane);
    return int(pane.rows.size()) >= rows && e.left == layout.x && e.right == layout.x + layout.width - 1 &&
           e.top == layout.y && e.bottom == layout.y + layout.height - 1;
  };
  ASSERT_TRUE(wait_for([&] { return fills(80, 24); }, 30s)) << run.diagnostics();
  for (const auto& [columns, rows] : {std::pair{120, 40}, std::pair{200, 30}}) {
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
    run.tmux().run("resize-window -t 0 -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    EXPECT_TRUE(wait_for([&] { return fills(columns, rows); }, 20s)) << run.diagnostics();
  }
  run.keys("Escape");
  EXPECT_TRUE(wait_for([&] { return run.ended(); }, 20s)) << run.diagnostics();
}

}  // namespace
