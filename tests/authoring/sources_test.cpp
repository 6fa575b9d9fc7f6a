// The readers of the individual show sources: script escapes, tile orders, path lines and
// end screens.
#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "authoring/end_screen.h"
#include "authoring/path_source.h"
#include "authoring/script_source.h"
#include "authoring/tile_orders.h"

namespace {

using authoring::Problems;

struct ScriptCase {
  const char* text;
  std::vector<unsigned char> bytes;
};

TEST(ScriptSource, EscapesBecomeTheirBytes) {
  const std::vector<ScriptCase> cases = {
      {"Hi there!", {'H', 'i', ' ', 't', 'h', 'e', 'r', 'e', '!'}},
      {"wrapped\nline\r\nends", {'w', 'r', 'a', 'p', 'p', 'e', 'd', 'l', 'i', 'n', 'e', 'e', 'n', 'd', 's'}},
      {"{restart}{faster}{slower}{pop-restore}{pop}", {0xE7, 0xF2, 0xF3, 0xFB, 0xFC}},
      {"{push 10 20 0}{copy 0x00 16 240}", {0xFA, 10, 20, 0, 0xFD, 0, 16, 240}},
      {"{byte 0}{byte 255}{byte 0x1a}{  byte   7 }", {0, 255, 0x1A, 7}},
      {"{{x}", {'{', 'x', '}'}},
  };
  for (const ScriptCase& c : cases) {
    Problems problems;
    const auto script = authoring::parse_script(c.text, "s.txt", problems);
    EXPECT_TRUE(problems.empty()) << c.text << ": " << (problems.empty() ? "" : problems.lines()[0]);
    EXPECT_EQ(script.bytes, c.bytes) << c.text;
    EXPECT_EQ(script.origins.size(), script.bytes.size());
  }
}

TEST(ScriptSource, EveryFaultIsReportedAtItsColumn) {
  Problems problems;
  const auto script = authoring::parse_script("ok {pop 1}\n{push 1 2}x{byte 256}\n\t{copy a b c} {unclosed", "s.txt", problems);
  const std::vector<std::string> expected_starts = {
      "s.txt:1:4: escape {pop 1} takes 0 operands", "s.txt:2:1: escape {push 1 2} takes 3 operands",
      "s.txt:2:18: operand 256 of {byte 256}",      "s.txt:3:1: control character 0x09",
      "s.txt:3:8: operand a of",                    "s.txt:3:10: operand b of",
      "s.txt:3:12: operand c of",                   "s.txt:3:15: escape opened with",
  };
  ASSERT_EQ(problems.size(), expected_starts.size());
  for (std::size_t i = 0; i < expected_starts.size(); ++i) {
    EXPECT_EQ(problems.lines()[i].substr(0, expected_starts[i].size()), expected_starts[i]) << problems.lines()[i];
  }
  EXPECT_EQ(script.bytes, (std::vector<unsigned char>{'o', 'k', ' ', 'x', ' '}));
}

TEST(TileOrders, AreEachPermutationsOfTheTileCodes) {
  const std::vector<std::string> names = {"rows", "columns", "spiral", "random:0", "random:1", "random:1993"};
  for (const std::string& name : names) {
    const auto order = authoring::tile_order_named(name);
    ASSERT_TRUE(order) << name;
    std::set<unsigned> codes(order->begin(), order->end());
    EXPECT_EQ(codes.size(), 160u) << name;
    EXPECT_EQ(*codes.rbegin(), 159u) << name;
  }
  EXPECT_NE(authoring::tile_order_random(1), authoring::tile_order_random(2));
  EXPECT_EQ(authoring::tile_order_random(5), authoring::tile_order_random(5));
  for (const char* bad : {"diagonal", "random:", "random:x", "Rows"}) EXPECT_FALSE(authoring::tile_order_named(bad)) << bad;
}

TEST(TileOrders, SpiralWalksTheEdgeClockwiseThenGoesInwards) {
  const auto spiral = authoring::tile_order_spiral();
  // Along the top row, down the right column, back along the bottom row, up the left one.
  for (unsigned c = 0; c < 16; ++c) EXPECT_EQ(spiral[c], c);
  for (unsigned r = 1; r < 10; ++r) EXPECT_EQ(spiral[15 + r], r * 16 + 15);
  EXPECT_EQ(spiral[25], 9 * 16 + 14);
  EXPECT_EQ(spiral[39], 9 * 16 + 0);
  EXPECT_EQ(spiral[40], 8 * 16 + 0);
  EXPECT_EQ(spiral[47], 1 * 16 + 0);
  EXPECT_EQ(spiral[48], 1 * 16 + 1);  // the next ring
  // Each step moves to a neighbouring tile, and never back over one already drawn.
  for (std::size_t i = 1; i < spiral.size(); ++i) {
    const int dr = spiral[i] / 16 - spiral[i - 1] / 16, dc = spiral[i] % 16 - spiral[i - 1] % 16;
    EXPECT_EQ(std::abs(dr) + std::abs(dc), 1) << i;
  }
}

TEST(PathSource, LinesAreEightConnectedAndReachTheirEnd) {
  const std::vector<std::pair<authoring::Point, authoring::Point>> segments = {
      {{0, 0}, {10, 0}}, {{10, 0}, {0, 0}}, {{5, 5}, {5, 40}}, {{0, 0}, {7, 3}}, {{319, 199}, {0, 0}}, {{3, 3}, {3, 3}}};
  for (const auto& [from, to] : segments) {
    const auto line = authoring::line_after(from, to);
    const std::size_t steps = static_cast<std::size_t>(std::max(std::abs(to.x - from.x), std::abs(to.y - from.y)));
    ASSERT_EQ(line.size(), steps);
    authoring::Point last = from;
    for (const auto& p : line) {
      EXPECT_LE(std::abs(p.x - last.x), 1);
      EXPECT_LE(std::abs(p.y - last.y), 1);
      EXPECT_FALSE(p == last);
      last = p;
    }
    EXPECT_TRUE(last == to);
  }
}

TEST(PathSource, BadLinesAreNamed) {
  Problems problems;
  const auto path = authoring::parse_path("0 0\n320 5\n  nonsense\n3 3\n", "p.txt", problems);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems.lines()[0], "p.txt:2:1: point (320, 5) lies outside the 320 x 200 screen");
  EXPECT_EQ(problems.lines()[1].substr(0, 12), "p.txt:3:3: e");
  EXPECT_EQ(path.offsets.size(), 4u);  // (0,0) then three steps to (3,3)
  EXPECT_EQ(path.origins.back().line, 4u);

  Problems empty;
  authoring::parse_path("# nothing\n", "p.txt", empty);
  EXPECT_EQ(empty.lines(), std::vector<std::string>{"p.txt: the path holds no point"});
}

TEST(EndScreenText, MarkupSetsAttributesAndRowsAreFilledOut) {
  Problems problems;
  const auto screen = authoring::parse_end_screen_text(
      "A{fg yellow}{ bg\tblue }B{{\n╔═{attr 4F}░{reset}{byte 1}\n", "e.txt", problems);
  ASSERT_TRUE(screen) << problems.lines()[0];
  const auto cell = [&](unsigned row, unsigned col) {
    return std::pair<int, int>((*screen)[row * 160 + col * 2], (*screen)[row * 160 + col * 2 + 1]);
  };
  EXPECT_EQ(cell(0, 0), std::pair(int{'A'}, 0x07));
  EXPECT_EQ(cell(0, 1), std::pair(int{'B'}, 0x1E));
  EXPECT_EQ(cell(0, 2), std::pair(int{'{'}, 0x1E));
  EXPECT_EQ(cell(0, 79), std::pair(int{' '}, 0x1E));  // filled out in the attribute in force
  EXPECT_EQ(cell(1, 0), std::pair(0xC9, 0x1E));
  EXPECT_EQ(cell(1, 1), std::pair(0xCD, 0x1E));
  EXPECT_EQ(cell(1, 2), std::pair(0xB0, 0x4F));
  EXPECT_EQ(cell(1, 3), std::pair(0x01, 0x07));
  EXPECT_EQ(cell(24, 79), std::pair(int{' '}, 0x07));
}

TEST(EndScreenText, FaultsAreNamed) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string(81, 'x'), "e.txt:1:81: row is longer than 80 characters"},
      {std::string(26, '\n') + "x", "e.txt:26:1: an end screen has 25 rows"},
      {"ok {fg pink}", "e.txt:1:4: unknown colour in {fg pink}"},
      {"{bg yellow}", "e.txt:1:1: the background in {bg yellow} must be one of the eight dark colours"},
      {"a€", "e.txt:1:2: character U+20AC '€' has no glyph in code page 437"},
      {"{blink}", "e.txt:1:1: unknown markup {blink}"},
      {"ab{fg red\n", "e.txt:1:3: markup opened with \"{\" is not closed on this line"},
  };
  for (const auto& [text, expected] : cases) {
    Problems problems;
    EXPECT_FALSE(authoring::parse_end_screen_text(text, "e.txt", problems));
    ASSERT_EQ(problems.size(), 1u) << text;
    EXPECT_EQ(problems.lines()[0].substr(0, expected.size()), expected) << problems.lines()[0];
  }
  // 25 rows and a final line break are fine.
  Problems fine;
  std::string rows;
  for (int i = 0; i < 25; ++i) rows += std::string(80, '.') + "\n";
  EXPECT_TRUE(authoring::parse_end_screen_text(rows, "e.txt", fine));
}

TEST(EndScreenBin, TakesFourThousandBytesAndASauceTail) {
  const std::string screen(4000, 'x');
  const std::string sauce = "SAUCE00" + std::string(121, '.');
  const std::string comment = "COMNT" + std::string(64, 'c');
  const std::vector<std::pair<std::string, bool>> cases = {
      {screen, true},
      {screen + "\x1A" + sauce, true},
      {screen + sauce, true},
      {screen + "\x1A" + comment + sauce, true},
      {screen + "\x1A", true},
      {screen.substr(0, 3999), false},
      {screen + "x", false},
      {screen + "\x1A" + "SAUCE00", false},
      {screen + "\x1A" + "COMNT" + sauce, false},
  };
  for (const auto& [bytes, good] : cases) {
    Problems problems;
    const auto read = authoring::read_end_screen_bin(bytes, "e.bin", {"show.toml", 3, 8}, problems);
    EXPECT_EQ(read.has_value(), good) << bytes.size();
    if (read) {
      EXPECT_EQ(std::string(read->begin(), read->end()), screen);
    }
  }
}

// Whatever bytes a source holds, the readers end, account for every byte they make and
// say why they refuse.
TEST(TextSources, ArbitraryBytesAreReadOrRefusedWithReasons) {
  const std::string alphabet = "{}{}  \n\r\t09x#,AZaz-pushcopybytefgbgattr\xC3\xA9\xE2\x96\x91\xF0\x80\xFF";
  std::uint32_t state = 2024;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text(next() % 120, ' ');
    for (char& c : text) c = alphabet[next() % alphabet.size()];
    Problems script_problems, screen_problems, path_problems;
    const auto script = authoring::parse_script(text, "s", script_problems);
    EXPECT_EQ(script.origins.size(), script.bytes.size());
    const auto screen = authoring::parse_end_screen_text(text, "e", screen_problems);
    EXPECT_EQ(screen.has_value(), screen_problems.empty()) << text;
    const auto path = authoring::parse_path(text, "p", path_problems);
    EXPECT_EQ(path.origins.size(), path.offsets.size());
    EXPECT_TRUE(!path.offsets.empty() || !path_problems.empty()) << text;
  }
}

}  // namespace
