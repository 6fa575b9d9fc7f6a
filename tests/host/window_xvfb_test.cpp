// SPDX-License-Identifier: GPL-3.0-or-later
// The real window under a virtual X server: the intro shows its picture in a 4:3 window,
// takes Escape from the X keyboard, and leaves its end screen in the terminal; closing the
// window and the stop signals end it promptly with nothing written; retrace play --watch
// shows a broken save's problems in text mode and the show again after the fix.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hw/vga/code_page_437.h"
#include "host/screen_render.h"
#include "host/window_layout.h"
#include "intro/image_file.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sessions of the tests running side by side start their search for a free X server number
// at different places, so that two servers do not race for one.
int server_number() {
  static int sessions = 0;
  return 100 + (::getpid() % 300) * 3 + sessions++ % 3;
}

bool have_xvfb_run() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

// One X session running `script` (bash) with INTRO, CLOSE and DIR set; the files it leaves
// are in `dir`.
struct Session {
  fs::path dir;
  explicit Session(const std::string& name) {
    dir = fs::temp_directory_path() / ("retrace_window_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Session() { fs::remove_all(dir); }

  // Returns the session script's own exit code.
  int run(const std::string& script) {
    const char* bin = std::getenv("RETRACE_BIN");
    std::ofstream(dir / "session.sh") << "set -u\ncd \"$DIR\"\n" << script;
    // In the sanitizer build the leak check would report what the X and OpenGL libraries keep,
    // some of it from drivers already unloaded, which no suppression can name; the window
    // host's own leaks are checked in process by the dummy-display tests.
    const std::string command = "cd '" + dir.string() + "' && DIR='" + dir.string() + "' INTRO='" +
                                (bin ? std::string(bin) : std::string("build/bin")) + "/intro' CLOSE='" +
                                X_CLOSE_WINDOW + "' ASAN_OPTIONS=detect_leaks=0 timeout 120 xvfb-run -a -n " + std::to_string(server_number()) +
                                " -s '-screen 0 1280x1024x24' bash session.sh" +
                                " > session.log 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string file(const std::string& name) const { return read_file(dir / name); }
  std::optional<int> program_exit_code() const {
    const std::string rc = file("rc.txt");
    if (rc.empty()) return std::nullopt;
    return std::stoi(rc);
  }
};

// Starts the intro, waits for its window; the script goes on from there.
const char* kStartIntro = R"(
"$INTRO" > "${OUT:-out.txt}" 2> err.txt &
pid=$!
if ! timeout 30 xdotool search --sync --name '^intro$' > /dev/null; then kill -9 $pid; exit 90; fi
)";
// Waits up to 20 s for the intro to end and records its exit code.
const char* kAwaitIntro = R"(
for i in $(seq 200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then kill -9 $pid; exit 91; fi
wait $pid; echo $? > rc.txt
)";

// An X window dump (xwd) as 0xRRGGBB pixels.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

std::optional<Screenshot> parse_xwd(const std::string& bytes) {
  auto be32 = [&bytes](std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
  };
  if (bytes.size() < 100) return std::nullopt;
  const std::uint32_t header_size = be32(0), width = be32(16), height = be32(20), byte_order = be32(28);
  const std::uint32_t bits_per_pixel = be32(44), bytes_per_line = be32(48), colours = be32(76);
  // 24 bits a pixel are three bytes, whatever the line length (Xvfb pads its lines to four
  // bytes a pixel).
  if (width == 0 || (bits_per_pixel != 24 && bits_per_pixel != 32)) return std::nullopt;
  const std::uint32_t pixel_bytes = bits_per_pixel / 8;
  if (pixel_bytes != 3 && pixel_bytes != 4) return std::nullopt;
  const std::size_t data = header_size + std::size_t{colours} * 12;
  if (bytes.size() < data + std::size_t{bytes_per_line} * height) return std::nullopt;
  Screenshot shot;
  shot.width = int(width);
  shot.height = int(height);
  shot.pixels.resize(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = data + std::size_t{y} * bytes_per_line + std::size_t{x} * pixel_bytes;
      std::uint32_t v = 0;
      for (std::uint32_t k = 0; k < pixel_bytes; ++k) {
        const std::uint32_t byte = std::uint8_t(bytes[at + k]);
        v |= byte_order == 0 ? byte << (8 * k) : byte << (8 * (pixel_bytes - 1 - k));
      }
      shot.pixels[std::size_t{y} * width + x] = v & 0xFFFFFFu;
    }
  }
  return shot;
}

// How much of the window shows the built-in picture as the screen scaled into it would be:
// the share of pixels within a small colour distance (the scroller and palette cycling
// cover the rest).
double share_showing_picture(const Screenshot& shot, int window_x, int window_y, int window_w, int window_h,
                             const intro::IntroBlocks& blocks) {
  // The picture as the VGA shows it: each pixel row on two scan lines.
  hw::ScreenImage screen{320, 400, std::vector<hw::u8>(320 * 400)};
  const auto& picture = blocks.picture_block();
  for (int line = 0; line < 400; ++line)
    for (int x = 0; x < 320; ++x) screen.indices[std::size_t(line) * 320 + x] = picture.pixels[(line / 2) * 320 + x];
  std::array<hw::u8, 768> dac{};
  for (int i = 0; i < 768; ++i) dac[i] = picture.palette[i];
  const host::OutputRect rect = host::fit_four_by_three(window_w, window_h);
  std::vector<std::uint32_t> expected(std::size_t(rect.w) * rect.h);
  host::SharpScaler().scale(screen, host::dac_to_rgb(dac), rect.w, rect.h, expected.data(), rect.w);
  std::size_t close = 0;
  for (int y = 0; y < rect.h; ++y) {
    for (int x = 0; x < rect.w; ++x) {
      const int sx = window_x + rect.x + x, sy = window_y + rect.y + y;
      if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) continue;
      const std::uint32_t got = shot.pixels[std::size_t(sy) * shot.width + sx];
      const std::uint32_t want = expected[std::size_t(y) * rect.w + x];
      int distance = 0;
      for (int shift : {0, 8, 16}) distance += std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF));
      close += distance <= 48;
    }
  }
  return double(close) / double(std::size_t(rect.w) * rect.h);
}

class RealWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_xvfb_run()) GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps.sh installs it)";
  }
};

TEST_F(RealWindow, IntroShowsItsPictureTakesEscapeAndLeavesTheEndScreen) {
  Session session("escape");
  const int script = session.run(std::string(kStartIntro) + R"(
xdotool search --name '^intro$' getwindowgeometry --shell > geometry.txt
sleep 1.5; xwd -root -silent > early.xwd
sleep 2; xwd -root -silent > late.xwd
xdotool key Escape
)" + kAwaitIntro);
  ASSERT_EQ(script, 0) << session.file("session.log") << session.file("err.txt");
  EXPECT_EQ(session.program_exit_code(), 0) << session.file("err.txt");

  // The window, 960 x 720 on this screen, shows the picture at 4:3 (a shot taken during a
  // fade-in may miss it; the later one may not).
  std::map<std::string, int> geometry;
  std::istringstream lines(session.file("geometry.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (const auto eq = line.find('='); eq != std::string::npos) geometry[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  }
  EXPECT_EQ(geometry["WIDTH"], 960);
  EXPECT_EQ(geometry["HEIGHT"], 720);
  const intro::IntroBlocks blocks = intro::builtin_image();
  double best = 0;
  for (const char* name : {"early.xwd", "late.xwd"}) {
    const auto shot = parse_xwd(session.file(name));
    ASSERT_TRUE(shot.has_value()) << name << " is no true-colour X window dump";
    best = std::max(best, share_showing_picture(*shot, geometry["X"], geometry["Y"], geometry["WIDTH"],
                                                geometry["HEIGHT"], blocks));
  }
  EXPECT_GT(best, 0.6);

  // Standard output is no terminal here: the end screen's rows as plain text.
  const std::string out = session.file("out.txt");
  const auto& end_screen = blocks.fields().end_screen;
  int rows_checked = 0;
  for (int row = 0; row < 25; ++row) {
    std::string line;
    for (int col = 0; col < 80; ++col) {
      const hw::u8 ch = end_screen[(row * 80 + col) * 2];
      if (hw::cp437_is_blank(ch)) line.push_back(' ');
      else hw::append_utf8(line, hw::cp437_to_unicode(ch));
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty()) continue;
    ++rows_checked;
    EXPECT_NE(out.find(line + "\n"), std::string::npos) << "end screen row " << row << " \"" << line << "\" missing in:\n" << out;
  }
  EXPECT_GT(rows_checked, 0);
}

TEST_F(RealWindow, AnEndScreenThatCannotBeWrittenIsOneLineNamingTheProgramAndExitOne) {
  Session session("full");
  const int script = session.run("OUT=/dev/full\n" + std::string(kStartIntro) + "sleep 1\nxdotool key Escape\n" + kAwaitIntro);
  ASSERT_EQ(script, 0) << session.file("session.log") << session.file("err.txt");
  EXPECT_EQ(session.program_exit_code(), 1) << session.file("err.txt");
  EXPECT_EQ(session.file("err.txt"), "intro: cannot write the end screen to standard output: No space left on device\n");
}

TEST_F(RealWindow, ClosingTheWindowEndsTheProgramWithExitCodeZero) {
  Session session("close");
  const int script = session.run(std::string(kStartIntro) + "sleep 0.5\n\"$CLOSE\" intro || exit 92\n" + kAwaitIntro);
  ASSERT_EQ(script, 0) << session.file("session.log") << session.file("err.txt");
  EXPECT_EQ(session.program_exit_code(), 0) << session.file("err.txt");
  EXPECT_EQ(session.file("out.txt"), "");  // the terminal stays as it was
}

TEST_F(RealWindow, StopSignalsEndTheProgramWith128PlusTheSignalAndNothingWritten) {
  struct Case {
    const char* name;
    int exit_code;
  };
  for (const Case c : {Case{"TERM", 143}, Case{"INT", 130}, Case{"HUP", 129}}) {
    SCOPED_TRACE(c.name);
    Session session(std::string("signal-") + c.name);
    const int script =
        session.run(std::string(kStartIntro) + "sleep 0.5\nkill -" + c.name + " $pid\n" + kAwaitIntro);
    ASSERT_EQ(script, 0) << session.file("session.log") << session.file("err.txt");
    EXPECT_EQ(session.program_exit_code(), c.exit_code) << session.file("err.txt");
    EXPECT_EQ(session.file("out.txt"), "");
  }
}

// The share of the window's 4:3 picture, from its top down to `bottom` (0..1 of its height),
// whose pixels pass `test`.
double share_where(const Screenshot& shot, const std::map<std::string, int>& geometry, double top, double bottom,
                   const std::function<bool(int r, int g, int b)>& test) {
  const host::OutputRect rect = host::fit_four_by_three(geometry.at("WIDTH"), geometry.at("HEIGHT"));
  std::size_t passed = 0, all = 0;
  for (int y = int(rect.h * top); y < int(rect.h * bottom); ++y) {
    for (int x = 0; x < rect.w; ++x) {
      const int sx = geometry.at("X") + rect.x + x, sy = geometry.at("Y") + rect.y + y;
      if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) continue;
      const std::uint32_t p = shot.pixels[std::size_t(sy) * shot.width + sx];
      passed += test(int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF));
      ++all;
    }
  }
  return all == 0 ? 0 : double(passed) / double(all);
}

TEST_F(RealWindow, WatchShowsABrokenSavesProblemsInTextModeAndTheShowAfterTheFix) {
  Session session("watch");
  const int script = session.run(R"(
retrace="${INTRO%/intro}/retrace"
"$retrace" new show > /dev/null || exit 93
"$retrace" play show/show.toml --watch > out.txt 2> err.txt &
pid=$!
title='retrace play --watch: show/show.toml'
if ! timeout 30 xdotool search --sync --name "^$title\$" > /dev/null; then kill -9 $pid; exit 90; fi
xdotool search --name "^$title\$" getwindowgeometry --shell > geometry.txt
sleep 1
sed -i 's/{faster}{faster}/{fastr}{faster}/' show/script.txt
sleep 1; xwd -root -silent > broken.xwd
sed -i 's/{fastr}{faster}/{faster}{faster}/' show/script.txt
sleep 1.5; xwd -root -silent > fixed.xwd
"$CLOSE" "$title" || exit 92
)" + std::string(kAwaitIntro));
  ASSERT_EQ(script, 0) << session.file("session.log") << session.file("err.txt");
  EXPECT_EQ(session.program_exit_code(), 0) << session.file("err.txt");
  const std::string err = session.file("err.txt");
  EXPECT_NE(err.find("retrace play: show/script.txt:3:28: unknown escape {fastr}"), std::string::npos) << err;
  EXPECT_NE(err.find("show/show.toml: built with problems in"), std::string::npos) << err;
  EXPECT_NE(err.find("show/show.toml: built again in"), std::string::npos) << err;

  std::map<std::string, int> geometry;
  std::istringstream lines(session.file("geometry.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (const auto eq = line.find('='); eq != std::string::npos) geometry[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  }
  ASSERT_GT(geometry["WIDTH"], 0);
  const auto broken = parse_xwd(session.file("broken.xwd"));
  const auto fixed = parse_xwd(session.file("fixed.xwd"));
  ASSERT_TRUE(broken && fixed);
  const auto red = [](int r, int g, int b) { return r > 140 && g < 40 && b < 40; };
  const auto black = [](int r, int g, int b) { return r + g + b < 24; };
  const auto lit = [](int r, int g, int b) { return r + g + b >= 24; };
  // The text screen: its top row (16 of 400 scan lines) the red title bar; rows 4 and on blank.
  EXPECT_GT(share_where(*broken, geometry, 0.005, 0.035, red), 0.6);  // the rest is its white text
  EXPECT_GT(share_where(*broken, geometry, 0.2, 1.0, black), 0.97);
  // The show again: no title bar, and the picture all over the window.
  EXPECT_LT(share_where(*fixed, geometry, 0.005, 0.035, red), 0.05);
  EXPECT_GT(share_where(*fixed, geometry, 0.0, 1.0, lit), 0.9);
}

}  // namespace
