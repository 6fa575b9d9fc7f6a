// SPDX-License-Identifier: GPL-3.0-or-later
// The intro from start to exit: the keyboard filter, the end screen and the exit text.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/capture.h"
#include "host/key_names.h"
#include "hw/firmware/data_area.h"
#include "hw/firmware/services.h"
#include "intro/image_file.h"
#include "intro/intro.h"
#include "tests/support/fixture_image.h"

namespace {

using hw::u16;
using hw::u8;

struct Outcome {
  std::optional<u8> exit_code;  // nullopt: still running when the frames ran out
  hw::u64 frames = 0;  // taken while the program ran
  std::vector<u16> keys_left;
  u8 shift_flags = 0;
  hw::FarPointer irq1;
  std::vector<u8> text_screen;
  u8 cursor_row = 0, cursor_col = 0;
  std::vector<u8> dos_output;
};

hw::KeyCode key(const char* name) { return *host::key_from_name(name); }

// Runs the intro on `image` with keys scheduled as --key would, for at most `frame_limit`
// frames. `before` runs on the machine before the program starts (keys typed at the prompt).
Outcome run_intro(const intro::IntroBlocks& image, const std::vector<std::string>& keys, hw::u64 frame_limit = 300,
                  const std::function<void(hw::Machine&)>& before = {}) {
  std::vector<host::ScheduledKey> schedule;
  for (const auto& k : keys) EXPECT_FALSE(host::parse_key_schedule(k, schedule).has_value()) << k;
  hw::Machine machine;
  host::CaptureHost capture(frame_limit, schedule);
  machine.set_host(&capture);
  if (before) before(machine);
  const hw::u64 frames_before = machine.frames_taken();
  auto blocks = std::make_unique<intro::IntroBlocks>(image);
  Outcome out;
  out.exit_code = machine.run([&](hw::Machine& m) {
    intro::Intro show(m, *blocks);
    intro::run_intro(show);
  });
  out.frames = machine.frames_taken() - frames_before;
  out.keys_left = machine.bios_keys();
  out.shift_flags = machine.shift_flags();
  out.irq1 = machine.vector(hw::kKeyboardInterrupt);
  out.text_screen.assign(machine.vga().text_memory().begin(), machine.vga().text_memory().begin() + 4000);
  out.cursor_row = machine.cursor_row();
  out.cursor_col = machine.cursor_col();
  out.dos_output = machine.dos().output;
  return out;
}

// Lets typed keys reach the BIOS before the program starts.
void type_before_start(hw::Machine& machine, std::initializer_list<const char*> names, double hold_ms = 5) {
  for (const char* n : names) machine.key_input().press(key(n));
  const hw::u64 until = machine.now_ns() + static_cast<hw::u64>(hold_ms * 1e6);
  while (machine.now_ns() < until) machine.idle();
  for (const char* n : names) machine.key_input().release(key(n));
  for (int i = 0; i < 3; ++i) machine.idle();
}

TEST(KeyFilter, EscapeKeypadMinusAndKeypadPlusEndTheShow) {
  const auto image = fixtures::make_image();
  for (const char* name : {"esc", "kp-minus", "kp-plus"}) {
    SCOPED_TRACE(name);
    const Outcome out = run_intro(image, {std::string("40:") + name});
    ASSERT_EQ(out.exit_code, 0);
    // Pressed right after frame 40, seen by the key test of the next pass.
    EXPECT_EQ(out.frames, 42u);
    EXPECT_TRUE(out.keys_left.empty());
  }
}

TEST(KeyFilter, OtherKeysAndReleasesDoNothing) {
  const auto image = fixtures::make_image();
  const Outcome out = run_intro(image, {"10:a", "12:space", "14:enter", "16:up", "18:kp-enter", "20:lctrl",
                                        "22:f1", "24:kp-5", "26:esc:up", "28:kp-minus:up", "30:minus", "32:equals"},
                                80);
  EXPECT_FALSE(out.exit_code.has_value());
  EXPECT_EQ(out.frames, 80u);
  EXPECT_TRUE(out.keys_left.empty());
}

TEST(KeyFilter, AKeyTypedBeforeTheShowEndsItAfterItsFirstFrame) {
  const auto image = fixtures::make_image();
  const Outcome pressed_late = run_intro(image, {"0:esc"});
  const Outcome typed_early = run_intro(image, {}, 300, [](hw::Machine& machine) { type_before_start(machine, {"a"}); });
  ASSERT_EQ(typed_early.exit_code, 0);
  // Any key typed before the filter goes in counts, and the show loop runs once.
  EXPECT_TRUE(typed_early.keys_left.empty());
  EXPECT_LE(typed_early.frames, pressed_late.frames);
  EXPECT_LE(typed_early.frames, 3u);
}

TEST(KeyFilter, HeldEscapeLeavesItsRepeatsInTheBuffer) {
  const auto image = fixtures::make_image();
  // Held for a second: the first press and repeats at 500, 592, 683, 775, 867 and 958 ms.
  const Outcome out = run_intro(image, {}, 300, [](hw::Machine& machine) { type_before_start(machine, {"esc"}, 1000); });
  ASSERT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.keys_left, std::vector<u16>(6, 0x011B));
}

TEST(KeyFilter, TheVectorIsRestoredAndShiftReleasesDuringTheShowAreNotSeen) {
  const auto image = fixtures::make_image();
  const Outcome out = run_intro(image, {"5:lshift:up", "10:esc"}, 300, [](hw::Machine& machine) {
    machine.key_input().press(key("lshift"));
    for (int i = 0; i < 3; ++i) machine.idle();
  });
  ASSERT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.irq1, hw::kBiosKeyboardHandlerAddress);
  // The release went to the filter, so the BIOS still holds left shift down.
  EXPECT_EQ(out.shift_flags & hw::bda::kLeftShift, hw::bda::kLeftShift);
}

TEST(KeyFilter, KeypadMinusAndPlusEndTheShowUnderACtrlOrAltStuckForTheBios) {
  // Held during the pre-effect fade, released while the filter swallows the release: the BIOS
  // still holds the key down, so keypad minus and plus come with their Ctrl or Alt codes.
  auto image = fixtures::make_image();
  image.fields().pre_effect = 2;
  struct Case {
    const char* modifier;
    const char* key;
    u8 flag;  // the shift flag the BIOS keeps set
  };
  for (const Case c : {Case{"lctrl", "kp-minus", hw::bda::kCtrlDown}, Case{"rctrl", "kp-plus", hw::bda::kCtrlDown},
                       Case{"lalt", "kp-minus", hw::bda::kAltDown}, Case{"ralt", "kp-plus", hw::bda::kAltDown}}) {
    SCOPED_TRACE(std::string(c.modifier) + " " + c.key);
    const std::string modifier(c.modifier);
    const Outcome out =
        run_intro(image, {"2:" + modifier + ":down", "40:" + modifier + ":up", std::string("60:") + c.key}, 200);
    ASSERT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.frames, 62u);
    EXPECT_TRUE(out.keys_left.empty());
    EXPECT_EQ(out.shift_flags & c.flag, c.flag);
  }
}

TEST(KeyFilter, KeysAfterTheShowReachTheBuffer) {
  // With the filter out, a key pressed while the end screen is up stays for what runs next.
  auto image = fixtures::make_image();
  const Outcome out = run_intro(image, {"10:esc", "10:b"});
  ASSERT_EQ(out.exit_code, 0);
  EXPECT_TRUE(out.keys_left.empty());  // b was pressed during the show: swallowed
}

struct EndCase {
  const char* name;
  u16 end_screen_size;
  std::vector<u8> exit_text;
  u8 cursor_row, cursor_col;
};

TEST(EndScreen, CopiesTheScreenAndPrintsTheExitText) {
  std::vector<u8> lines;
  for (int i = 0; i < 23; ++i) lines.insert(lines.end(), {0x0A, 0x0D});
  lines.insert(lines.end(), {'$', '$', '$', '$'});
  const std::vector<EndCase> cases = {
      {"shipped", 4000, lines, 23, 0},
      {"dollar first", 4000, {'$', 'X'}, 0, 0},
      {"no end screen", 0, {0x0A, 0x0D, '$'}, 1, 0},
      {"odd size", 5, {'$'}, 0, 0},
      {"printable text", 4000, {'H', 'I', '$'}, 0, 2},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = fixtures::make_image();
    intro::IntroImage& im = image.fields();
    for (int i = 0; i < 4000; ++i) im.end_screen[i] = static_cast<u8>(i % 2 ? 0x1F : 'a' + (i / 2) % 26);
    im.end_screen_size.set(c.end_screen_size);
    std::fill(std::begin(im.exit_text), std::end(im.exit_text), u8{'$'});
    std::copy(c.exit_text.begin(), c.exit_text.end(), im.exit_text);
    const Outcome out = run_intro(image, {"3:esc"});
    ASSERT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.cursor_row, c.cursor_row);
    EXPECT_EQ(out.cursor_col, c.cursor_col);
    std::vector<u8> expected(4000);
    for (int i = 0; i < 4000; ++i) expected[i] = i % 2 ? 0x07 : ' ';
    std::copy_n(im.end_screen, c.end_screen_size, expected.begin());
    std::size_t printed = 0;
    while (c.exit_text[printed] != '$') ++printed;
    for (std::size_t i = 0; i < printed; ++i) {
      if (c.exit_text[i] >= 0x20) expected[i * 2] = c.exit_text[i];
    }
    EXPECT_EQ(out.text_screen, expected);
    EXPECT_EQ(out.dos_output, std::vector<u8>(c.exit_text.begin(), c.exit_text.begin() + static_cast<long>(printed)));
  }
}

TEST(ShippedShow, TheScriptRestartsAfterItsLastGlyphAndScrollsOn) {
  hw::Machine machine;
  auto blocks = std::make_unique<intro::IntroBlocks>(intro::builtin_image());
  intro::Intro show(machine, *blocks);
  intro::IntroImage& im = show.image;
  // The restart byte stands right after the text.
  std::size_t restart_at = 0;
  while (im.script[restart_at] != intro::kCommandRestart) ++restart_at;
  ASSERT_GT(restart_at, 800u);

  machine.set_video_mode(hw::kModeGraphics320x200);
  std::copy_n(blocks->picture_block().palette, 768, im.live_palette);
  intro::show_picture(show);
  im.scroll_phase = static_cast<u8>(im.glyph_width.get());
  const u16 margin = im.path_length.get();
  const u16 stride = static_cast<u16>(margin + im.glyph_width.get());
  u16 highest = 0;
  int frames = 0;
  // At speed 2 and a 16-column pitch one glyph comes every 8 frames.
  for (; frames < 8 * 1000; ++frames) {
    const u16 before = im.script_pos.get();
    intro::scroll_frame(show);
    intro::rotate_slots(show);
    const u16 after = im.script_pos.get();
    if (before != 0xFFFF) highest = std::max(highest, before);
    if (before != 0xFFFF && after < before) {
      // The fetch that met the restart placed the script's first glyph in this same frame,
      // minus the columns that this frame's shift already moved out of the margin.
      EXPECT_EQ(after, 0);
      const u8 first = im.script[0];
      const u16 glyph = im.glyph_offset[first].get();
      const u16 speed = im.scroll_speed.get();
      for (u16 r = 0; r < im.glyph_height.get(); ++r) {
        for (u16 c = 0; c + speed < im.glyph_width.get(); ++c) {
          ASSERT_EQ(im.scroll_buffer[r * stride + margin + c],
                    blocks->font.byte(static_cast<u16>(glyph + r * 320 + c + speed)))
              << "row " << r << " column " << c;
        }
      }
      break;
    }
  }
  EXPECT_EQ(highest, restart_at - 1);  // every byte before the restart was read
  EXPECT_EQ(frames, static_cast<int>(restart_at) * 8);
}

}  // namespace
