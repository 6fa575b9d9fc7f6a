// SPDX-License-Identifier: GPL-3.0-or-later
// The window host's own handling of host input, on SDL's dummy video driver: Alt+Enter is
// the host's, SDL's key repeats are dropped (the emulated keyboard repeats by itself), a quit
// event ends the run with exit code 0, and no display gives one clear line and exit code 1.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/window.h"
#include "host/window_session.h"

namespace {

void push_key(SDL_Scancode scancode, bool down, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  event.key.keysym.mod = mod;
  SDL_PushEvent(&event);
}

class DummyDisplay : public testing::Test {
 protected:
  void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
  void TearDown() override { unsetenv("SDL_VIDEODRIVER"); }
};

TEST_F(DummyDisplay, AltEnterIsTheHostsAndSdlRepeatsAreDropped) {
  std::vector<hw::u16> keys;
  const int code = host::run_in_window({"input", {}, ""}, [&keys](hw::Machine& machine) {
    machine.wait_retrace();
    push_key(SDL_SCANCODE_LALT, true, KMOD_LALT);
    push_key(SDL_SCANCODE_RETURN, true, KMOD_LALT);
    push_key(SDL_SCANCODE_RETURN, false, KMOD_LALT);
    push_key(SDL_SCANCODE_LALT, false);
    push_key(SDL_SCANCODE_A, true);
    push_key(SDL_SCANCODE_A, true, KMOD_NONE, 1);  // SDL's repeat while held
    push_key(SDL_SCANCODE_A, false);
    push_key(SDL_SCANCODE_KP_ENTER, true);
    push_key(SDL_SCANCODE_KP_ENTER, false);
    for (int frame = 0; frame < 10; ++frame) machine.wait_retrace();
    keys = machine.bios_keys();
    machine.exit_to_dos(7);
  });
  EXPECT_EQ(code, 7);
  // One A and the keypad Enter (which the BIOS reports as Enter); not the Enter that went
  // with Alt, nor a repeated A.
  EXPECT_EQ(keys, (std::vector<hw::u16>{0x1E61, 0x1C0D}));
}

TEST_F(DummyDisplay, QuitEventEndsTheRunWithExitCodeZero) {
  testing::internal::CaptureStdout();
  int frames_after_quit = 0;
  const int code = host::run_in_window({"quit", {}, ""}, [&frames_after_quit](hw::Machine& machine) {
    machine.wait_retrace();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    for (;;) {
      machine.wait_retrace();
      ++frames_after_quit;
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_LE(frames_after_quit, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(DummyDisplay, EveryFrameIsShownNoEarlierThanItsTimeAfterTheFirstAndLogged) {
  const std::string stats = testing::TempDir() + "window_stats.txt";
  std::vector<hw::u64> frame_us;
  // The stats hold wall-clock times; the run starts after this moment.
  const long long before_us = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch()).count();
  const int code = host::run_in_window({"pacing", {}, stats}, [&frame_us](hw::Machine& machine) {
    for (int frame = 0; frame < 12; ++frame) {
      machine.wait_retrace();
      frame_us.push_back(machine.retrace_start_ns(machine.frames_taken() - 1) / 1000);
    }
    machine.exit_to_dos(0);
  });
  EXPECT_EQ(code, 0);
  std::ifstream in(stats);
  std::vector<long long> shown_us;
  for (long long us = 0; in >> us;) shown_us.push_back(us - before_us);
  std::remove(stats.c_str());
  ASSERT_GE(shown_us.size(), frame_us.size());
  // Frame 0 appears as soon as it is drawn; every later frame i when the wall clock has gone
  // on from there by its virtual time since frame 0, not before.
  EXPECT_GE(shown_us[0], 0);
  for (std::size_t i = 1; i < frame_us.size(); ++i) {
    EXPECT_GE(shown_us[i] - shown_us[0], static_cast<long long>(frame_us[i] - frame_us[0])) << "frame " << i;
    EXPECT_GE(shown_us[i], shown_us[i - 1]);
  }
}

// The window appears with the program's first picture. Frames black from edge to edge before
// it (a mode set, nothing drawn yet, as at the start of both shows) are left out of a window
// not yet shown, up to seven of them (a tenth of a second); a program still black then is
// shown black.
TEST_F(DummyDisplay, TheWindowAppearsWithTheFirstPictureNotTheBlackFramesBeforeIt) {
  const std::string stats = testing::TempDir() + "window_first_stats.txt";
  for (const int retraces_waited : {0, 2, 6, 30}) {
    SCOPED_TRACE("black for " + std::to_string(retraces_waited) + " retraces after the mode set");
    hw::u64 black_frames = 0, frames = 0;
    const int code = host::run_in_window({"first picture", {}, stats}, [&](hw::Machine& machine) {
      machine.set_video_mode(hw::kModeGraphics320x200);
      for (int frame = 0; frame < retraces_waited; ++frame) machine.wait_retrace();
      black_frames = machine.frames_taken();  // the mode set itself may take a frame
      machine.vga_frame().write(320 * 199 + 319, 1);  // one blue pixel, in the last corner
      for (int frame = 0; frame < 5; ++frame) machine.wait_retrace();
      frames = machine.frames_taken();
      machine.exit_to_dos(0);
    });
    EXPECT_EQ(code, 0);
    std::ifstream in(stats);
    hw::u64 presents = 0;
    for (long long us = 0; in >> us;) ++presents;
    std::remove(stats.c_str());
    EXPECT_EQ(frames - presents, std::min<hw::u64>(black_frames, 7));
  }
}

void expect_no_window(const std::string& why) {
  SCOPED_TRACE(why);
  testing::internal::CaptureStderr();
  bool ran = false;
  const int code = host::run_in_window({"none", {}, ""}, [&ran](hw::Machine&) { ran = true; });
  const std::string error = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(ran);
  // The last line is ours (a library may have complained before it).
  const auto start = error.rfind("retrace: cannot open a window: ");
  ASSERT_NE(start, std::string::npos) << error;
  const std::string line = error.substr(start);
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  EXPECT_NE(line.find("; set DISPLAY or run under xvfb-run\n"), std::string::npos) << line;
}

TEST(NoDisplay, OneClearLineAndExitCodeOne) {
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  expect_no_window("a video driver that does not exist");
  unsetenv("SDL_VIDEODRIVER");

  // No X, no Wayland: SDL would settle for its invisible offscreen driver.
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display != nullptr ? display : "";
  unsetenv("DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  setenv("WAYLAND_DISPLAY", "retrace-test-no-such-wayland", 1);
  expect_no_window("no display");
  unsetenv("WAYLAND_DISPLAY");
  if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
}

// The window of play --watch: one window for run after run. R ends a run as the host's own
// key and never reaches the program; the interrupt check ends one; a program that ends leaves
// its screen until then; a quit event closes the session.
TEST_F(DummyDisplay, ASessionRunsProgramAfterProgramAndKeepsRForItself) {
  std::string error;
  const auto session = host::WindowSession::open({"watch", {}, ""}, error);
  ASSERT_TRUE(session) << error;
  const std::function<void()> nothing = [] {};
  int first_frames = 0;
  const std::function<void()> count_first = [&first_frames] { ++first_frames; };

  std::vector<hw::u16> keys;
  const std::function<bool()> never = [] { return false; };
  const auto r_run = session->run(
      [&keys](hw::Machine& machine) {
        machine.wait_retrace();
        push_key(SDL_SCANCODE_A, true);
        push_key(SDL_SCANCODE_A, false);
        for (int frame = 0; frame < 10; ++frame) machine.wait_retrace();
        push_key(SDL_SCANCODE_R, true);
        push_key(SDL_SCANCODE_R, false);
        for (;;) {
          keys = machine.bios_keys();
          machine.wait_retrace();
        }
      },
      never, count_first);
  EXPECT_EQ(r_run.end, host::RunEnd::restart_key);
  EXPECT_EQ(keys, (std::vector<hw::u16>{0x1E61}));  // the A; the R was the host's
  EXPECT_EQ(first_frames, 1);

  int frames = 0;
  const std::function<bool()> after_five = [&frames] { return ++frames == 5; };
  bool ended = false;
  const auto interrupted = session->run([&ended](hw::Machine& machine) { ended = true; machine.exit_to_dos(0); }, after_five, nothing);
  EXPECT_TRUE(ended);
  EXPECT_EQ(interrupted.end, host::RunEnd::interrupted);
  EXPECT_EQ(frames, 5);  // the ended program's screen was held, frame after frame

  const auto closed = session->run(
      [](hw::Machine& machine) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        for (;;) machine.wait_retrace();
      },
      never, nothing);
  EXPECT_EQ(closed.end, host::RunEnd::window_closed);
}

}  // namespace
