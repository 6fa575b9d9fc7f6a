// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal host's parts that need no terminal: keys read from a terminal's bytes, the
// picture's layout in cells, area sampling, colours, and the cells written for a frame.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string_view>
#include <cstring>

#include "host/key_names.h"
#include "host/show.h"
#include "host/terminal_abilities.h"
#include "host/terminal_keys.h"
#include "host/terminal_picture.h"
#include "host/terminal_sixel.h"

namespace {

using host::TerminalInput;
using host::TerminalKeyEvent;
using host::TerminalKeyReader;

hw::KeyCode key(const char* name) { return *host::key_from_name(name); }
TerminalKeyEvent down(const char* name) { return {key(name), true}; }
TerminalKeyEvent up(const char* name) { return {key(name), false}; }
std::vector<TerminalKeyEvent> tap(const char* name) { return {down(name), up(name)}; }
std::vector<TerminalKeyEvent> held(const char* modifier, const char* name) {
  return {down(modifier), down(name), up(name), up(modifier)};
}

// Feeds each chunk at its own moment (`gap` apart), then lets every timeout pass.
TerminalInput read_keys(const std::vector<std::string>& chunks, bool kitty = false,
                        std::chrono::milliseconds gap = std::chrono::milliseconds(0)) {
  TerminalKeyReader reader;
  reader.set_kitty_keyboard(kitty);
  TerminalInput input;
  auto now = TerminalKeyReader::Clock::time_point{} + std::chrono::seconds(1);
  for (const std::string& chunk : chunks) {
    reader.expire(now, input);
    reader.feed(chunk, now, input);
    now += gap;
  }
  reader.expire(now + TerminalKeyReader::kEscapeTimeout, input);
  return input;
}

TEST(TerminalKeys, BytesBecomeTheKeysThatTypeThem) {
  struct Case {
    const char* what;
    std::vector<std::string> bytes;
    std::vector<TerminalKeyEvent> keys;
  };
  const std::vector<Case> cases = {
      {"a letter", {"q"}, tap("q")},
      {"a capital holds Shift", {"Q"}, held("lshift", "q")},
      {"a shifted symbol", {"_"}, held("lshift", "minus")},
      {"the main row's minus", {"-"}, tap("minus")},
      {"keypad minus in application keypad mode", {"\x1bOm"}, tap("kp-minus")},
      {"keypad plus", {"\x1bOk"}, tap("kp-plus")},
      {"keypad digits", {"\x1bOp\x1bOy"}, {down("kp-0"), up("kp-0"), down("kp-9"), up("kp-9")}},
      {"Enter and Backspace", {"\r\x7f"}, {down("enter"), up("enter"), down("backspace"), up("backspace")}},
      {"a control character holds Ctrl", {"\x01"}, held("lctrl", "a")},
      {"a lone ESC is the Escape key once its timeout passes", {"\x1b"}, tap("esc")},
      {"ESC with a character at once is Alt", {"\x1bx"}, held("lalt", "x")},
      {"a cursor key", {"\x1b[A"}, tap("up")},
      {"a cursor key with Ctrl", {"\x1b[1;5D"}, held("lctrl", "left")},
      {"a function key", {"\x1b[15~"}, tap("f5")},
      {"F1 in SS3 form", {"\x1bOP"}, tap("f1")},
      {"a sequence split over two reads", {"\x1b[", "6~"}, tap("pgdn")},
      {"a broken sequence is dropped", {"\x1b[1\x01"}, held("lctrl", "a")},
      {"the answer to the kitty query is no key", {"\x1b[?0u"}, {}},
      {"the device attributes are no key", {"\x1b[?62;22c"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_keys(c.bytes).keys, c.keys);
  }
}

TEST(TerminalKeys, EscapeWaitsForItsTimeoutAndThenStandsAlone) {
  TerminalKeyReader reader;
  TerminalInput input;
  const auto t0 = TerminalKeyReader::Clock::time_point{} + std::chrono::seconds(1);
  reader.feed("\x1b", t0, input);
  EXPECT_TRUE(input.keys.empty());
  ASSERT_TRUE(reader.deadline().has_value());
  reader.expire(t0 + TerminalKeyReader::kEscapeTimeout / 2, input);
  EXPECT_TRUE(input.keys.empty());  // still could be the start of a sequence
  reader.expire(*reader.deadline(), input);
  EXPECT_EQ(input.keys, tap("esc"));
  EXPECT_FALSE(reader.deadline().has_value());
  // An Escape key pressed twice, slowly, is two Escapes rather than Alt+Escape.
  EXPECT_EQ(read_keys({"\x1b", "\x1b"}, false, std::chrono::milliseconds(200)).keys,
            (std::vector<TerminalKeyEvent>{down("esc"), up("esc"), down("esc"), up("esc")}));
}

TEST(TerminalKeys, TheKittyProtocolGivesRealPressesAndReleases) {
  struct Case {
    const char* what;
    std::vector<std::string> bytes;
    std::vector<TerminalKeyEvent> keys;
  };
  const std::vector<Case> cases = {
      {"keypad minus held, then let go", {"\x1b[57412u", "\x1b[57412;1:3u"}, {down("kp-minus"), up("kp-minus")}},
      {"repeats are the emulated keyboard's own business", {"\x1b[97u\x1b[97;1:2u\x1b[97;1:3u"}, tap("a")},
      {"Shift is a key of its own", {"\x1b[57441;2u\x1b[97;2u\x1b[97;2:3u\x1b[57441;1:3u"}, held("lshift", "a")},
      {"the main minus", {"\x1b[45u\x1b[45;1:3u"}, tap("minus")},
      {"Escape", {"\x1b[27u\x1b[27;1:3u"}, tap("esc")},
      {"a cursor key's release", {"\x1b[1;1:3A"}, {up("up")}},
      {"right Ctrl", {"\x1b[57448;5u"}, {down("rctrl")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_keys(c.bytes, true).keys, c.keys);
  }
}

TEST(TerminalKeys, CtrlCInterruptsAndAnswersAreReported) {
  EXPECT_TRUE(read_keys({"\x03"}).interrupt);
  EXPECT_TRUE(read_keys({"\x1b[99;5u"}, true).interrupt);
  EXPECT_FALSE(read_keys({"\x1b[99;5:3u"}, true).interrupt);  // only its press
  const TerminalInput answers = read_keys({"\x1b[?1u\x1b[?62;c"});
  EXPECT_TRUE(answers.kitty_keyboard_offered);
  EXPECT_TRUE(answers.device_attributes_answered);
  EXPECT_FALSE(read_keys({"\x1b[?62;c"}).kitty_keyboard_offered);
}

TEST(TerminalKeys, TheTerminalsAnswersAreReadAndNoneIsAKey) {
  struct Case {
    const char* what;
    std::string bytes;
    std::function<bool(const TerminalInput&)> holds;
  };
  const std::vector<Case> cases = {
      {"XTGETTCAP: RGB known", "\x1bP1+r524742=382F382F38\x1b\\", [](auto& in) { return in.rgb_capability == true; }},
      {"XTGETTCAP: Tc known", "\x1bP1+r5463\x1b\\", [](auto& in) { return in.rgb_capability == true; }},
      {"XTGETTCAP: RGB unknown", "\x1bP0+r524742\x1b\\", [](auto& in) { return in.rgb_capability == false; }},
      {"XTGETTCAP: one of the two known", "\x1bP0+r524742\x1b\\\x1bP1+r5463\x1b\\",
       [](auto& in) { return in.rgb_capability == true; }},
      {"DECRQSS: the 24-bit colour kept", "\x1bP1$r0;48;2;1;2;3m\x1b\\", [](auto& in) { return in.direct_colour_sgr == true; }},
      {"DECRQSS: kept, with colons", "\x1bP1$r0;48:2::1:2:3m\x1b\\", [](auto& in) { return in.direct_colour_sgr == true; }},
      {"DECRQSS: rounded to the palette", "\x1bP1$r0;48;5;16m\x1b\\", [](auto& in) { return in.direct_colour_sgr == false; }},
      {"DECRPM: 2026 known (reset)", "\x1b[?2026;2$y", [](auto& in) { return in.synchronized_output == true; }},
      {"DECRPM: 2026 unknown", "\x1b[?2026;0$y", [](auto& in) { return in.synchronized_output == false; }},
      {"DECRPM: 2026 permanently reset", "\x1b[?2026;4$y", [](auto& in) { return in.synchronized_output == false; }},
      {"DA1 with sixel", "\x1b[?63;1;2;4;6;9;15;22c",
       [](auto& in) { return in.device_attributes_answered && in.sixel; }},
      {"DA1 without sixel", "\x1b[?62;22c", [](auto& in) { return in.device_attributes_answered && !in.sixel; }},
      {"XTWINOPS: the cell size", "\x1b[6;20;10t", [](auto& in) { return in.cell_width_px == 10 && in.cell_height_px == 20; }},
      {"XTVERSION", "\x1bP>|XTerm(379)\x1b\\", [](auto& in) { return in.terminal_version == "XTerm(379)"; }},
      {"the device status: all is well", "\x1b[0n", [](auto& in) { return in.status_reports == 1; }},
      {"an OSC string", "\x1b]11;rgb:ffff/ffff/ffff\x07", [](auto& in) { return !in.rgb_capability; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Whole, and split in two as a read may split it.
    for (std::size_t split : {std::size_t{0}, c.bytes.size() / 2}) {
      const TerminalInput input = read_keys({c.bytes.substr(0, split), c.bytes.substr(split)});
      EXPECT_TRUE(c.holds(input));
      EXPECT_TRUE(input.keys.empty());
    }
  }
  // Alt+Shift+P typed alone (ESC P) is still those keys, once nothing follows it.
  EXPECT_EQ(read_keys({"\x1bP"}).keys, (std::vector<TerminalKeyEvent>{down("lalt"), down("lshift"), down("p"), up("p"),
                                                                      up("lshift"), up("lalt")}));
}

TEST(TerminalKeys, CtrlZAsksToSuspend) {
  EXPECT_TRUE(read_keys({"\x1a"}).suspend);
  EXPECT_TRUE(read_keys({"\x1b[122;5u"}, true).suspend);
  EXPECT_TRUE(read_keys({"\x1a"}).keys.empty());
  EXPECT_FALSE(read_keys({"\x1a"}).interrupt);
}

TEST(TerminalAbilities, TheEnvironmentAndTheAnswersDecideWhatIsUsed) {
  using host::TerminalColours;
  const auto with = [](auto change) {
    host::TerminalAnswers answers;
    answers.device_attributes = true;
    change(answers);
    return answers;
  };
  const host::TerminalAnswers none = with([](auto&) {});
  struct Case {
    const char* what;
    host::TerminalEnvironment environment;
    host::TerminalAnswers answers;
    TerminalColours colours;
    bool repeat, xterm;
  };
  const Case cases[] = {
      {"no answers, no COLORTERM: 256 colours", {"xterm-256color", nullptr, nullptr}, none, TerminalColours::palette256, false, false},
      {"COLORTERM", {"xterm-256color", "truecolor", nullptr}, none, TerminalColours::truecolor, false, false},
      {"RGB known", {"xterm-256color", nullptr, nullptr}, with([](auto& a) { a.rgb_capability = true; }),
       TerminalColours::truecolor, false, false},
      {"the 24-bit colour kept", {"xterm", nullptr, nullptr}, with([](auto& a) { a.direct_colour_sgr = true; }),
       TerminalColours::truecolor, false, false},
      {"xterm by its version", {"xterm", nullptr, nullptr}, with([](auto& a) { a.version = "XTerm(379)"; }),
       TerminalColours::palette256, true, true},
      {"tmux repeats no block characters", {"tmux-256color", nullptr, nullptr}, with([](auto& a) { a.version = "tmux 3.3a"; }),
       TerminalColours::palette256, false, false},
      {"xterm-mono has no colours", {"xterm-mono", "truecolor", nullptr}, none, TerminalColours::monochrome, false, false},
      {"nor has vt100", {"vt100", nullptr, nullptr}, none, TerminalColours::monochrome, false, false},
      {"NO_COLOR", {"xterm-256color", "truecolor", "1"}, none, TerminalColours::monochrome, false, false},
      {"NO_COLOR empty is not set", {"xterm-256color", "truecolor", ""}, none, TerminalColours::truecolor, false, false},
      {"a TERM terminfo does not know keeps colour", {"no-such-terminal", nullptr, nullptr}, none,
       TerminalColours::palette256, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const host::TerminalAbilities abilities =
        host::decide_abilities(c.environment, host::look_up_terminfo(c.environment.term), c.answers);
    EXPECT_EQ(abilities.colours, c.colours);
    EXPECT_EQ(abilities.repeat, c.repeat);
    EXPECT_EQ(abilities.xterm, c.xterm);
  }
  // st is asked only what it knows (it logs every CSI query it does not); DA1 still goes last.
  for (const char* term : {"st-256color", "st", "stterm-256color", "xterm-256color", "stx"}) {
    SCOPED_TRACE(term);
    const bool st = std::string_view(term) != "xterm-256color" && std::string_view(term) != "stx";
    const std::string queries = host::start_queries(term);
    EXPECT_EQ(queries.find("\x1b[?2026$p") == std::string::npos, st);
    EXPECT_EQ(queries.find("\x1b[16t") == std::string::npos, st);
    EXPECT_EQ(queries.find("\x1b[>0q") == std::string::npos, st);
    EXPECT_NE(queries.find("\x1bP$qm"), std::string::npos);
    EXPECT_TRUE(queries.ends_with("\x1b[c"));
  }
  EXPECT_NE(host::terminal_unusable_reason("dumb").find("TERM is dumb"), std::string::npos);
  EXPECT_EQ(host::terminal_unusable_reason("xterm"), "");
  EXPECT_EQ(host::terminal_unusable_reason(nullptr), "");
}

TEST(TerminalPicture, TheLayoutKeepsFourByThreeCentredInTheTerminal) {
  struct Case {
    int columns, rows, cell_w, cell_h;
    host::CellLayout want;
  };
  const Case cases[] = {
      {80, 24, 0, 0, {80, 24, 8, 0, 64, 24}},        // cells twice as tall as wide
      {200, 60, 0, 0, {200, 60, 20, 0, 160, 60}},
      {80, 24, 10, 20, {80, 24, 8, 0, 64, 24}},      // the terminal says the same in pixels
      {80, 24, 10, 10, {80, 24, 24, 0, 32, 24}},     // square cells
      {40, 60, 0, 0, {40, 60, 0, 22, 40, 15}},       // narrow: full width, rows to suit
      {1, 1, 0, 0, {1, 1, 0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    EXPECT_EQ(host::layout_cells(c.columns, c.rows, c.cell_w, c.cell_h), c.want);
  }
}

TEST(TerminalPicture, AreaSamplingAveragesEveryPixelAndDropsNone) {
  std::array<hw::u8, 768> rgb{};
  for (int c = 0; c < 3; ++c) rgb[3 + c] = 255;  // index 1 is white
  host::AreaSampler sampler;
  std::vector<std::uint32_t> out;
  // A one-pixel line in 8 x 8 black, down to 2 x 2: it counts a quarter in the pixels it lies in.
  hw::ScreenImage line{8, 8, std::vector<hw::u8>(64, 0)};
  for (int y = 0; y < 8; ++y) line.indices[std::size_t(y) * 8 + 5] = 1;
  sampler.sample(line, rgb, 2, 2, out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0, 0x404040, 0, 0x404040}));
  // Down by a factor that is no whole number: 3 pixels into 2, the middle one shared.
  sampler.sample({3, 1, {0, 1, 0}}, rgb, 2, 1, out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0x555555, 0x555555}));  // a third of white each
  // Up: each output pixel takes the one source pixel it lies in.
  sampler.sample({2, 1, {0, 1}}, rgb, 4, 1, out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0, 0, 0xFFFFFF, 0xFFFFFF}));
  // Rows that repeat the row above (mode 13h's scan lines) and rows that differ in the same
  // picture: each output row is its own rows' average.
  sampler.sample({1, 4, {1, 1, 0, 0}}, rgb, 1, 2, out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0xFFFFFF, 0}));
}

TEST(TerminalPicture, NearestOfThe256ColoursKeepsToTheCubeAndTheGreys) {
  EXPECT_EQ(host::nearest_palette256(0x000000), 16);
  EXPECT_EQ(host::nearest_palette256(0xFFFFFF), 231);
  EXPECT_EQ(host::nearest_palette256(0xFF0000), 196);
  EXPECT_EQ(host::nearest_palette256(0x5F87AF), 16 + 36 * 1 + 6 * 2 + 3);
  EXPECT_EQ(host::nearest_palette256(0x808080), 244);  // the grey ramp is closer than the cube
  EXPECT_EQ(host::terminal_colours_for("truecolor"), host::TerminalColours::truecolor);
  EXPECT_EQ(host::terminal_colours_for("24bit"), host::TerminalColours::truecolor);
  EXPECT_EQ(host::terminal_colours_for(nullptr), host::TerminalColours::palette256);
}

TEST(TerminalPicture, The256ColoursDitherWhereTheMixComesNearerAndNowhereElse) {
  // The mean of a 4 x 4 block of dots, in linear light (as the eye mixes neighbouring dots),
  // against the colour wanted: dithered, the block comes nearer than the nearest entry alone.
  const auto linear = [](std::uint32_t c, int shift) {
    const double v = double(c >> shift & 0xFF) / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const auto block_error = [&](std::uint32_t target, const std::function<int(int, int)>& pick) {
    double error = 0;
    for (int shift : {16, 8, 0}) {
      double mean = 0;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) mean += linear(host::palette256_rgb(pick(x, y)), shift) / 16;
      error += std::abs(mean - linear(target, shift));
    }
    return error;
  };
  // The night sky's purples and a harbour blue, between the cube's steps.
  for (const std::uint32_t target : {0x2A1E48u, 0x3C2A5Au, 0x1E2C50u, 0x6E4A8Cu}) {
    SCOPED_TRACE(std::to_string(target));
    const double dithered = block_error(target, [&](int x, int y) { return host::palette256_at(target, x, y); });
    const double nearest = block_error(target, [&](int, int) { return host::nearest_palette256(target); });
    EXPECT_LT(dithered, nearest);
  }
  // A colour of the palette itself is every dot of its block.
  for (const int n : {16, 17, 53, 100, 196, 231, 232, 244, 255}) {
    SCOPED_TRACE(n);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(host::palette256_at(host::palette256_rgb(n), x, y), n);
  }
}

TEST(TerminalPicture, OnlyCellsThatChangedAreWrittenAgain) {
  host::CellScreen screen;
  const host::CellLayout layout = host::layout_cells(8, 2);  // 5 x 2 cells at column 1
  ASSERT_EQ(layout.width, 5);
  screen.reset(layout, host::TerminalColours::truecolor);
  std::vector<std::uint32_t> pixels(std::size_t(layout.width) * 4, 0x102030);
  std::string out;
  EXPECT_EQ(screen.draw(pixels, out), 16);  // the first frame: every cell, the black bars too
  EXPECT_EQ(out.find("\x1b[H"), std::strlen("\x1b[?2026h"));
  EXPECT_NE(out.find("48;2;16;32;48m "), std::string::npos);  // one colour: a space on it

  out.clear();
  EXPECT_EQ(screen.draw(pixels, out), 0);
  EXPECT_EQ(out, "");

  pixels[std::size_t(layout.width) * 2 + 3] = 0xFFFFFF;  // cell row 1, column 3: its upper half
  EXPECT_EQ(screen.draw(pixels, out), 1);
  // The cursor waits at the end of the last row, after the black bar: across to column 5 (CHA).
  EXPECT_EQ(out, "\x1b[?2026h\x1b[5G\x1b[38;2;255;255;255;48;2;16;32;48m\u2580\x1b[?2026l");

  screen.reset(layout, host::TerminalColours::palette256);
  out.clear();
  EXPECT_EQ(screen.draw(pixels, out), 16);
  EXPECT_EQ(out.find("38;2;"), std::string::npos);
  EXPECT_NE(out.find("38;5;231"), std::string::npos);
}

// A terminal of our own for what CellScreen writes: cursor moves (CUP, CHA, CUF, CUB, CUD, CUU,
// CR, LF), SGR 24-bit and 256 colours, REP, UTF-8 characters with the pending wrap at the
// last column. It fails the test on anything else (another control character, such as a NUL
// that a terminal drops), so a new sequence cannot slip by unread.
struct VirtualTerminal {
  struct Cell {
    char32_t glyph = U' ';
    std::uint32_t fg = 0xDEAD, bg = 0xDEAD;  // no colour written yet
  };
  int columns, rows, row = 0, col = 0;
  bool wrap_pending = false;
  std::uint32_t fg = 0xDEAD, bg = 0xDEAD;
  char32_t last = 0;
  std::vector<Cell> cells;
  VirtualTerminal(int c, int r) : columns(c), rows(r), cells(std::size_t(c) * std::size_t(r)) {}

  void put(char32_t glyph) {
    if (wrap_pending) {
      col = 0;
      row = std::min(row + 1, rows - 1);
      wrap_pending = false;
    }
    cells[std::size_t(row) * std::size_t(columns) + std::size_t(col)] = {glyph, fg, bg};
    last = glyph;
    if (col == columns - 1) wrap_pending = true;
    else ++col;
  }
  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == '\r') { col = 0; wrap_pending = false; ++i; continue; }
      if (c == '\n') { row = std::min(row + 1, rows - 1); wrap_pending = false; ++i; continue; }
      // Other control characters move nothing in a terminal (a NUL is dropped): none is written.
      ASSERT_TRUE(c >= 0x20 || c == 0x1b) << "control character " << int(c) << " at " << i;
      if (c == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[');
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        ASSERT_LT(end, bytes.size());
        csi(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
        continue;
      }
      const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      char32_t glyph = length == 1 ? c : c & (0x3F >> (length - 1));
      for (std::size_t k = 1; k < length; ++k) glyph = glyph << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      put(glyph);
      i += length;
    }
  }
  void csi(const std::string& parameters, char final_byte) {
    if (parameters == "?2026h" || parameters == "?2026l") return;
    std::vector<int> n;
    std::stringstream in(parameters);
    for (std::string field; std::getline(in, field, ';');) n.push_back(field.empty() ? 0 : std::stoi(field));
    const auto at = [&n](std::size_t k, int fallback) { return k < n.size() && n[k] != 0 ? n[k] : fallback; };
    wrap_pending = wrap_pending && final_byte == 'm';
    switch (final_byte) {
      case 'H': row = at(0, 1) - 1; col = at(1, 1) - 1; return;
      case 'G': col = at(0, 1) - 1; return;
      case 'C': col = std::min(col + at(0, 1), columns - 1); return;
      case 'D': col = std::max(col - at(0, 1), 0); return;
      case 'B': row = std::min(row + at(0, 1), rows - 1); return;
      case 'A': row = std::max(row - at(0, 1), 0); return;
      case 'b': for (int k = at(0, 1); k > 0; --k) put(last); return;
      case 'm':
        for (std::size_t k = 0; k < n.size(); ++k) {
          ASSERT_TRUE(n[k] == 38 || n[k] == 48) << parameters;
          std::uint32_t& target = n[k] == 38 ? fg : bg;
          if (n[k + 1] == 2) {
            target = std::uint32_t(n[k + 2]) << 16 | std::uint32_t(n[k + 3]) << 8 | std::uint32_t(n[k + 4]);
            k += 4;
          } else {
            target = std::uint32_t(n[k + 2]);
            k += 2;
          }
        }
        return;
      default: FAIL() << "unexpected CSI " << parameters << final_byte;
    }
  }
  // The colours a half-block cell shows above and below.
  std::pair<std::uint32_t, std::uint32_t> halves(int r, int c) const {
    const Cell& cell = cells[std::size_t(r) * std::size_t(columns) + std::size_t(c)];
    switch (cell.glyph) {
      case U' ': return {cell.bg, cell.bg};
      case 0x2588: return {cell.fg, cell.fg};
      case 0x2580: return {cell.fg, cell.bg};
      case 0x2584: return {cell.bg, cell.fg};
      default: return {0xBAD, 0xBAD};
    }
  }
};

TEST(TerminalPicture, WhatIsWrittenDrawsExactlyTheCellsWanted) {
  // Frames of few colours (as the shows have: runs, repeats, the pen's colours again), each
  // changing part of the last, through a terminal that reads them back: with and without
  // REP, in 24-bit and 256 colours. The bytes are counted too: REP must save some.
  std::mt19937 random(7);
  using Order = host::CellScreen::Order;
  for (const auto& [repeat, order] : {std::pair{false, Order::screen}, std::pair{true, Order::screen},
                                     std::pair{false, Order::fewest_bytes}, std::pair{true, Order::fewest_bytes}}) {
    for (const auto colours : {host::TerminalColours::truecolor, host::TerminalColours::palette256}) {
      SCOPED_TRACE(std::string(repeat ? "REP, " : "") + (order == Order::fewest_bytes ? "fewest bytes, " : "") +
                   (colours == host::TerminalColours::truecolor ? "24-bit" : "256"));
      const host::CellLayout layout = host::layout_cells(23, 7);
      host::CellScreen screen;
      screen.reset(layout, colours);
      screen.set_terminal(false, repeat);
      screen.set_order(order);
      VirtualTerminal terminal(layout.columns, layout.rows);
      const std::uint32_t palette[] = {0x000000, 0xFFFFFF, 0x102030, 0x5F87AF, 0xFF0000};
      std::vector<std::uint32_t> pixels(std::size_t(layout.width) * std::size_t(layout.height) * 2, 0);
      for (int frame = 0; frame < 60; ++frame) {
        const int changes = frame == 0 ? int(pixels.size()) : int(random() % 40);
        for (int k = 0; k < changes; ++k) {
          const std::size_t at = frame == 0 ? std::size_t(k) : random() % pixels.size();
          pixels[at] = palette[random() % (frame % 3 == 0 ? 2 : 5)];
          if (at + 2 < pixels.size() && random() % 2 == 0) pixels[at + 2] = pixels[at];
        }
        std::string out;
        screen.draw(pixels, out);
        terminal.feed(out);
        if (HasFatalFailure()) return;
        for (int y = 0; y < layout.rows; ++y)
          for (int x = 0; x < layout.columns; ++x) {
            const bool inside = x >= layout.x && x < layout.x + layout.width && y >= layout.y && y < layout.y + layout.height;
            std::uint32_t top = 0, bottom = 0;
            if (inside) {
              const std::size_t row = std::size_t(y - layout.y) * 2, wide = std::size_t(layout.width);
              top = pixels[row * wide + std::size_t(x - layout.x)];
              bottom = pixels[(row + 1) * wide + std::size_t(x - layout.x)];
            }
            if (colours == host::TerminalColours::palette256 && inside) {
              top = std::uint32_t(host::palette256_at(top, x - layout.x, 2 * (y - layout.y)));
              bottom = std::uint32_t(host::palette256_at(bottom, x - layout.x, 2 * (y - layout.y) + 1));
            } else if (colours == host::TerminalColours::palette256) {
              top = bottom = std::uint32_t(host::nearest_palette256(0));
            }
            ASSERT_EQ(terminal.halves(y, x), std::make_pair(top, bottom)) << "frame " << frame << ", cell " << x << ", " << y;
          }
      }
    }
  }
}

TEST(TerminalPicture, FewerBytesTheWaysThatShowTheSame) {
  constexpr std::uint32_t k = 0x000000, w = 0xFFFFFF, r = 0xFF0000, g = 0x00FF00, b = 0x0000FF;
  struct Case {
    const char* what;
    bool repeat;
    std::vector<std::uint32_t> first, second;  // 4 cells across, one row: top and bottom halves
    std::string written;                       // for the second frame
    host::CellScreen::Order order = host::CellScreen::Order::screen;
  };
  // After the first frame the cursor waits at the end of the row: CR is the shortest way back.
  const Case cases[] = {
      {"a run of equal cells: one and REP", true, {k, k, k, k, k, k, k, k}, {w, k, w, k, w, k, w, k},
       "\r\x1b[38;2;255;255;255m\u2580\x1b[3b"},
      {"REP only where shorter: not for three spaces", true, {w, w, w, w, w, w, w, w}, {k, k, k, k, k, k, k, k},
       "\r\x1b[48;2;0;0;0m    "},
      {"without REP: the spaces", false, {w, w, w, w, w, w, w, w}, {k, k, k, k, k, k, k, k}, "\r\x1b[48;2;0;0;0m    "},
      {"white over black left the pen so: black over white is a lower half block, no colour sent", false,
       {k, k, k, k, k, k, w, k}, {k, w, k, k, k, k, w, k}, "\r\u2584"},
      {"one colour that is the pen's foreground: a full block", false, {k, k, k, k, k, k, w, k},
       {w, w, k, k, k, k, w, k}, "\r\u2588"},
      {"an unchanged cell between, in the pen's colours: written again, shorter than a move", false,
       {k, k, w, w, k, k, k, k}, {w, w, w, w, w, w, k, k}, "\r\x1b[48;2;255;255;255m   "},
      {"in the screen's order, cells of the same colours apart each set their colours", false,
       {k, k, k, k, k, k, k, k}, {w, r, b, g, w, r, k, k},
       "\r\x1b[38;2;255;255;255;48;2;255;0;0m\u2580\x1b[38;2;0;0;255;48;2;0;255;0m\u2580"
       "\x1b[38;2;255;255;255;48;2;255;0;0m\u2580"},
      {"for the fewest bytes, cells of the same colours go one after the other", false,
       {k, k, k, k, k, k, k, k}, {w, r, b, g, w, r, k, k},
       "\r\x1b[38;2;255;255;255;48;2;255;0;0m\u2580\x1b[C\u2580\x1b[2D\x1b[38;2;0;0;255;48;2;0;255;0m\u2580",
       host::CellScreen::Order::fewest_bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::CellScreen screen;
    const host::CellLayout layout{4, 1, 0, 0, 4, 1};
    screen.reset(layout, host::TerminalColours::truecolor);
    screen.set_terminal(false, c.repeat);
    screen.set_order(c.order);
    std::string out;
    // The halves as CellScreen takes them: the top row of dots, then the bottom row.
    const auto rows = [](const std::vector<std::uint32_t>& halves) {
      std::vector<std::uint32_t> dots(8);
      for (int x = 0; x < 4; ++x) {
        dots[std::size_t(x)] = halves[std::size_t(2 * x)];
        dots[std::size_t(4 + x)] = halves[std::size_t(2 * x + 1)];
      }
      return dots;
    };
    screen.draw(rows(c.first), out);
    out.clear();
    screen.draw(rows(c.second), out);
    EXPECT_EQ(out, c.written);
  }
}

TEST(TerminalPicture, WithoutColourCellsAreShadeBlocksInTheTerminalsOwnColours) {
  host::CellScreen screen;
  const host::CellLayout layout{5, 1, 0, 0, 5, 1};
  screen.reset(layout, host::TerminalColours::monochrome);
  screen.set_terminal(false, false);
  // Black, dark grey, grey, white; then white over black.
  const std::vector<std::uint32_t> dots = {0x000000, 0x101010, 0x303030, 0xFFFFFF, 0xFFFFFF,
                                           0x000000, 0x101010, 0x303030, 0xFFFFFF, 0x000000};
  std::string out;
  screen.draw(dots, out);
  EXPECT_EQ(out, "\x1b[H \u2591\u2592\u2588\u2580");
}

TEST(TerminalPicture, SextantsTakeEachCellsTwoColoursAndItsShape) {
  constexpr std::uint32_t k = 0x000000, w = 0xFFFFFF, r = 0xFF0000, b = 0x0000FF;
  struct Case {
    const char* what;
    std::vector<std::uint32_t> dots;  // 2 x 3, row by row
    std::string written;              // after the cursor's move
  };
  const Case cases[] = {
      {"one colour is a space", {b, b, b, b, b, b}, "\x1b[48;2;0;0;255m "},
      {"the right column has a block character of its own", {w, k, w, k, w, k},
       "\x1b[38;2;0;0;0;48;2;255;255;255m\u2590"},
      {"one dot: the top left one is always background", {r, b, b, b, b, b},
       "\x1b[38;2;0;0;255;48;2;255;0;0m\U0001FB3B"},
      {"the bottom row", {k, k, k, k, w, w}, "\x1b[38;2;255;255;255;48;2;0;0;0m\U0001FB2D"},
      {"near colours join the nearer group, averaged", {k, 0x101010, 0x080808, k, w, 0xF0F0F0},
       "\x1b[38;2;248;248;248;48;2;6;6;6m\U0001FB2D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::CellScreen screen;
    screen.reset(host::layout_cells(1, 1), host::TerminalColours::truecolor, host::CellShape::sextants);
    std::string out;
    ASSERT_EQ(screen.draw(c.dots, out), 1);
    EXPECT_EQ(out, "\x1b[?2026h\x1b[H" + c.written + "\x1b[?2026l");
  }
  EXPECT_EQ(host::cell_shape_for("sextants"), host::CellShape::sextants);
  EXPECT_EQ(host::cell_shape_for(nullptr), host::CellShape::half_blocks);
}

// A sixel decoder of the test's own for what SixelScreen writes: cursor placement by CUP, then
// DCS q images with raster attributes, colour registers (RGB in percent), repeats, CR and LF.
struct SixelCanvas {
  int width, height, cell_width, cell_height;
  std::vector<std::uint32_t> pixels;  // 0xFFFFFFFF: never drawn
  SixelCanvas(int columns, int rows, int cw, int ch)
      : width(columns * cw), height(rows * ch), cell_width(cw), cell_height(ch),
        pixels(std::size_t(width) * std::size_t(height), 0xFFFFFFFFu) {}
  void feed(const std::string& bytes) {
    int cursor_x = 0, cursor_y = 0;
    for (std::size_t i = 0; i < bytes.size();) {
      ASSERT_EQ(bytes[i], '\x1b') << "at " << i;
      if (bytes.compare(i, 2, "\x1b[") == 0) {
        const std::size_t end = bytes.find('H', i);
        ASSERT_NE(end, std::string::npos);
        int row = 1, col = 1;
        ASSERT_EQ(std::sscanf(bytes.c_str() + i + 2, "%d;%d", &row, &col), 2);
        cursor_x = (col - 1) * cell_width;
        cursor_y = (row - 1) * cell_height;
        i = end + 1;
        continue;
      }
      ASSERT_EQ(bytes.compare(i, 8, "\x1bP0;1;0q"), 0) << "at " << i;
      const std::size_t end = bytes.find("\x1b\\", i);
      ASSERT_NE(end, std::string::npos);
      image(bytes.substr(i + 8, end - i - 8), cursor_x, cursor_y);
      i = end + 2;
    }
  }
  void image(const std::string& body, int left, int top) {
    std::map<int, std::uint32_t> registers;
    int colour = 0, x = 0, y = 0;
    const auto number = [&](std::size_t& k) {
      int n = 0;
      while (k < body.size() && std::isdigit(static_cast<unsigned char>(body[k]))) n = n * 10 + (body[k++] - '0');
      return n;
    };
    for (std::size_t k = 0; k < body.size();) {
      const char c = body[k];
      if (c == '"') {  // raster attributes: skipped
        ++k;
        while (k < body.size() && (std::isdigit(static_cast<unsigned char>(body[k])) || body[k] == ';')) ++k;
      } else if (c == '#') {
        ++k;
        colour = number(k);
        if (k < body.size() && body[k] == ';') {
          ++k;
          ASSERT_EQ(number(k), 2);
          int rgb[3];
          for (int& v : rgb) {
            ++k;
            v = number(k);
          }
          registers[colour] = std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | std::uint32_t(rgb[2]);
        }
      } else if (c == '$') {
        x = 0;
        ++k;
      } else if (c == '-') {
        x = 0;
        y += 6;
        ++k;
      } else {
        int count = 1;
        if (c == '!') {
          ++k;
          count = number(k);
        }
        const int bits = body[k++] - 63;
        ASSERT_TRUE(bits >= 0 && bits < 64);
        ASSERT_TRUE(registers.count(colour)) << "colour " << colour << " used before it was defined";
        for (int n = 0; n < count; ++n, ++x)
          for (int b = 0; b < 6; ++b)
            if ((bits >> b & 1) != 0) {
              ASSERT_LT(left + x, width);
              ASSERT_LT(top + y + b, height);
              pixels[std::size_t(top + y + b) * std::size_t(width) + std::size_t(left + x)] = registers[colour];
            }
      }
    }
  }
};

TEST(TerminalSixel, TheDecodedPictureIsTheFrameAndOnlyChangedRowsAreSentAgain) {
  // A picture of 8 x 12 pixels whose rows come in pairs, as mode 13h's do: 8 x 6 before
  // scaling. A terminal of 10 x 5 cells of 4 x 6 pixels: 40 x 24 pixels above the last row, so
  // the scale is 4 and the picture 32 x 24, at cell column 1.
  hw::ScreenImage picture{8, 12, std::vector<hw::u8>(96)};
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 8; ++x) picture.indices[std::size_t(y) * 8 + std::size_t(x)] = hw::u8((x / 2 + y / 2) % 3 + (y >= 8 ? 5 : 0));
  std::array<hw::u8, 768> rgb{};
  for (int i = 0; i < 256; ++i) {
    rgb[std::size_t(i) * 3] = hw::u8(i * 40);
    rgb[std::size_t(i) * 3 + 1] = hw::u8(255 - i * 30);
    rgb[std::size_t(i) * 3 + 2] = hw::u8(i * 17);
  }
  host::SixelScreen screen;
  ASSERT_TRUE(screen.reset(10, 5, 4, 6));
  SixelCanvas canvas(10, 5, 4, 6);
  const auto expect_picture = [&] {
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x) {
        const hw::u8 index = picture.indices[std::size_t(y / 4 * 2) * 8 + std::size_t(x / 4)];
        std::uint32_t want = 0;
        for (int c = 0; c < 3; ++c) want = want << 8 | std::uint32_t((rgb[std::size_t(index) * 3 + std::size_t(c)] * 100 + 127) / 255);
        ASSERT_EQ(canvas.pixels[std::size_t(y) * 40 + std::size_t(x + 4)], want) << x << ", " << y;
      }
  };
  std::string out;
  EXPECT_EQ(screen.draw(picture, rgb, out), 4);  // every row of cells
  EXPECT_EQ(screen.scale(), 4);
  canvas.feed(out);
  expect_picture();
  // One pixel in the picture's row 1 (output rows 4..7, the cells' rows 0 and 1): only those.
  picture.indices[2 * 8 + 5] = picture.indices[3 * 8 + 5] = 7;
  out.clear();
  EXPECT_EQ(screen.draw(picture, rgb, out), 2);
  EXPECT_EQ(out.rfind("\x1b[1;2H", 0), 0u);
  canvas.feed(out);
  expect_picture();
  // A colour only the bottom rows use changes: only they are sent.
  rgb[6 * 3] = 7;
  out.clear();
  EXPECT_EQ(screen.draw(picture, rgb, out), 2);
  EXPECT_EQ(out.rfind("\x1b[3;2H", 0), 0u);
  canvas.feed(out);
  expect_picture();
  out.clear();
  EXPECT_EQ(screen.draw(picture, rgb, out), 0);
  EXPECT_EQ(out, "");
  // A terminal whose cell size is not known gets no sixels.
  EXPECT_FALSE(screen.reset(80, 24, 0, 0));
}

TEST(HostChoice, RetraceHostNamesTheHost) {
  EXPECT_EQ(host::host_choice_from(nullptr), host::HostChoice::automatic);
  EXPECT_EQ(host::host_choice_from(""), host::HostChoice::automatic);
  EXPECT_EQ(host::host_choice_from("window"), host::HostChoice::window);
  EXPECT_EQ(host::host_choice_from("terminal"), host::HostChoice::terminal);
  EXPECT_EQ(host::host_choice_from("Terminal"), std::nullopt);
}

}  // namespace
