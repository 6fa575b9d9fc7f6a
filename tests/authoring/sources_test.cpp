// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of the individual show sources: script escapes, tile orders, path lines and
// end screens.
#include <gtest/gtest.h>

#include <cmath>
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

// The columns of a path as screen points.
std::vector<authoring::Point> points_of(const authoring::PathColumns& path) {
  std::vector<authoring::Point> points;
  for (const auto offset : path.offsets) points.push_back({offset % 320, offset / 320});
  return points;
}

// Every column one of the eight pixels around the one before: what the path table must hold.
void expect_eight_connected(const std::vector<authoring::Point>& points, const std::string& text) {
  for (std::size_t c = 1; c < points.size(); ++c) {
    const int dx = std::abs(points[c].x - points[c - 1].x), dy = std::abs(points[c].y - points[c - 1].y);
    ASSERT_TRUE(dx <= 1 && dy <= 1 && dx + dy > 0) << text << "\ncolumn " << c << " at (" << points[c].x << ", "
                                                   << points[c].y << ")";
  }
}

struct SmoothCase {
  const char* text;
  std::vector<std::pair<authoring::Point, unsigned>> points;  // each control point and its line
};

TEST(PathSource, SmoothCurvesStepToNeighboursAndPassThroughTheirPoints) {
  const std::vector<SmoothCase> cases = {
      {"smooth\n0 150\n40 142\n80 138\n120 142\n160 150\n",
       {{{0, 150}, 2}, {{40, 142}, 3}, {{80, 138}, 4}, {{120, 142}, 5}, {{160, 150}, 6}}},
      // Unevenly spaced, a sharp turn back, and a repeated point that adds nothing.
      {"smooth\n10 10\n12 40\n200 60\n200 60\n30 90\n", {{{10, 10}, 2}, {{12, 40}, 3}, {{200, 60}, 4}, {{30, 90}, 6}}},
      // A straight start, the curve from where it stands, then straight again.
      {"5 5\n20 5\nsmooth\n60 30\n100 5\nstraight\n120 5\n",
       {{{5, 5}, 1}, {{20, 5}, 2}, {{60, 30}, 4}, {{100, 5}, 5}, {{120, 5}, 7}}},
      {"smooth\n300 190\n", {{{300, 190}, 2}}},
  };
  for (const SmoothCase& c : cases) {
    Problems problems;
    const auto path = authoring::parse_path(c.text, "p.txt", problems);
    EXPECT_TRUE(problems.empty()) << c.text << (problems.empty() ? "" : problems.lines()[0]);
    const auto points = points_of(path);
    expect_eight_connected(points, c.text);
    ASSERT_FALSE(points.empty());
    EXPECT_TRUE(points.front() == c.points.front().first) << c.text;
    EXPECT_TRUE(points.back() == c.points.back().first) << c.text;
    // Each point is reached in order, by columns made at its line.
    std::size_t column = 0;
    for (const auto& [point, line] : c.points) {
      while (column < points.size() && !(points[column] == point)) ++column;
      ASSERT_LT(column, points.size()) << c.text << "\nnever reaches (" << point.x << ", " << point.y << ")";
      EXPECT_EQ(path.origins[column].line, line) << c.text << " (" << point.x << ", " << point.y << ")";
    }
  }
  // Through a peak the curve rounds off what straight lines make a corner: within 5 columns
  // of the top it stays near the top's row.
  const auto sag_near_top = [](const std::string& text) {
    Problems problems;
    int lowest = 50;
    for (const auto& p : points_of(authoring::parse_path(text, "p.txt", problems))) {
      if (std::abs(p.x - 50) <= 5) lowest = std::max(lowest, p.y);
    }
    return lowest - 50;
  };
  EXPECT_LE(sag_near_top("smooth\n0 100\n50 50\n100 100\n"), 2);
  EXPECT_EQ(sag_near_top("0 100\n50 50\n100 100\n"), 5);
}

TEST(PathSource, SineAndArcDrawTheirShapes) {
  constexpr double kPi = 3.14159265358979323846;
  struct Sine {
    int first, last;
    double centre, amplitude, wavelength, phase;
  };
  for (const Sine& s : {Sine{0, 319, 100, 20, 160, 0}, Sine{300, 20, 60.5, -12, 75, 90}, Sine{40, 41, 10, 3, 1000, 0}}) {
    const std::string text = "sine x " + std::to_string(s.first) + ".." + std::to_string(s.last) + " centre " +
                             std::to_string(s.centre) + " amplitude " + std::to_string(s.amplitude) + " wavelength " +
                             std::to_string(s.wavelength) + " phase " + std::to_string(s.phase);
    Problems problems;
    const auto points = points_of(authoring::parse_path(text, "p.txt", problems));
    EXPECT_TRUE(problems.empty()) << text << (problems.empty() ? "" : problems.lines()[0]);
    expect_eight_connected(points, text);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.front().x, s.first) << text;
    EXPECT_EQ(points.back().x, s.last) << text;
    // Gentle waves: one column per x, each within a pixel of the curve.
    EXPECT_EQ(points.size(), static_cast<std::size_t>(std::abs(s.last - s.first)) + 1) << text;
    for (const auto& p : points) {
      const double y = s.centre - s.amplitude * std::sin(2 * kPi * (p.x - s.first) / s.wavelength + s.phase * kPi / 180);
      ASSERT_LE(std::abs(p.y - y), 1.0) << text << " at x " << p.x;
    }
  }
  struct Arc {
    double cx, cy, radius, from, to;
  };
  for (const Arc& a : {Arc{160, 100, 60, 180, 0}, Arc{160, 100, 60, 180, 360}, Arc{100, 90, 80.5, -90, 270}}) {
    const std::string text = "arc center " + std::to_string(a.cx) + " " + std::to_string(a.cy) + " radius " +
                             std::to_string(a.radius) + " angle " + std::to_string(a.from) + ".." + std::to_string(a.to);
    Problems problems;
    const auto points = points_of(authoring::parse_path(text, "p.txt", problems));
    EXPECT_TRUE(problems.empty()) << text << (problems.empty() ? "" : problems.lines()[0]);
    expect_eight_connected(points, text);
    ASSERT_FALSE(points.empty());
    const auto at_angle = [&](double degrees) {
      return authoring::Point{static_cast<int>(std::lround(a.cx + a.radius * std::cos(degrees * kPi / 180))),
                              static_cast<int>(std::lround(a.cy - a.radius * std::sin(degrees * kPi / 180)))};
    };
    EXPECT_TRUE(points.front() == at_angle(a.from)) << text;
    EXPECT_TRUE(points.back() == at_angle(a.to)) << text;
    // On the circle, and about as many columns as its length (no column doubled up).
    for (const auto& p : points) ASSERT_LE(std::abs(std::hypot(p.x - a.cx, p.y - a.cy) - a.radius), 1.0) << text;
    const double length = a.radius * std::abs(a.to - a.from) * kPi / 180;
    EXPECT_LE(static_cast<double>(points.size()), length) << text;
    EXPECT_GE(static_cast<double>(points.size()), length / std::sqrt(2.0)) << text;
  }
  // "180..0" runs over the top from left to right, "180..360" under the bottom.
  Problems problems;
  const auto over = points_of(authoring::parse_path("arc centre 160 100 radius 60 angle 180..0", "p", problems));
  const auto under = points_of(authoring::parse_path("arc centre 160 100 radius 60 angle 180..360", "p", problems));
  EXPECT_TRUE(over[over.size() / 2] == (authoring::Point{160, 40}));
  EXPECT_TRUE(under[under.size() / 2] == (authoring::Point{160, 160}));
  // A shape after a point is joined to it by a straight line, at the shape's line.
  const auto joined = authoring::parse_path("0 100\nsine x 10..50 centre 100 amplitude 5 wavelength 40\n", "p", problems);
  EXPECT_TRUE(problems.empty());
  expect_eight_connected(points_of(joined), "joined");
  EXPECT_TRUE(points_of(joined)[10] == (authoring::Point{10, 100}));
  EXPECT_EQ(joined.origins[1].line, 2u);
}

TEST(PathSource, BadShapesAreNamedAtTheirWord) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"smooth 3", "p.txt:1:8: \"smooth\" stands on a line of its own, found \"smooth 3\""},
      {"0 0\n  straight now", "p.txt:2:12: \"straight\" stands on a line of its own"},
      {"sine x 0..319 centre 100 amp 30", "p.txt:1:26: sine: unknown word \"amp\" (known: x centre amplitude wavelength phase;"},
      {"sine x 0..319 centre 100 amplitude 30", "p.txt:1:1: sine needs wavelength (the form: sine x FIRST..LAST centre Y"},
      {"sine x 0..320 centre 100 amplitude 30 wavelength 10", "p.txt:1:8: sine: the x range must be two different columns 0..319, found \"0..320\""},
      {"sine x 9..9 centre 100 amplitude 30 wavelength 10", "p.txt:1:8: sine: the x range must be two different columns"},
      {"sine x 0-319 centre 100 amplitude 30 wavelength 10", "p.txt:1:8: sine: expected a range FIRST..LAST of x, found \"0-319\""},
      {"sine x 0..319 centre 1o0 amplitude 30 wavelength 10", "p.txt:1:22: sine: centre must be a number such as 12 or -7.5, found \"1o0\""},
      {"sine x 0..319 centre 100 amplitude 30 wavelength -10", "p.txt:1:50: sine: the wavelength must be above 0, is -10"},
      {"sine x 0..319 centre 100 centre 30 wavelength 10", "p.txt:1:26: sine: centre is given twice"},
      {"sine x 0..319 centre 100 amplitude 130 wavelength 10", "p.txt:1:1: sine: the wave leaves the 320 x 200 screen at x 1 (y -1)"},
      {"sine x 0..319 centre 100 amplitude 3 wavelength", "p.txt:1:38: sine: wavelength needs a value"},
      {"arc centre 160 radius 10 angle 0..90", "p.txt:1:5: arc: centre needs two values"},
      {"arc centre 160 100 radius 0 angle 0..90", "p.txt:1:27: arc: the radius must be above 0, is 0"},
      {"arc centre 160 100 radius 10 angle 90..90", "p.txt:1:36: arc: the angles must be two different numbers of degrees"},
      {"arc centre 160 100 radius 10 angle 0..inf", "p.txt:1:36: arc: the angles must be two different numbers of degrees"},
      {"arc centre 160 100 radius 200 angle 0..90", "p.txt:1:1: arc: the arc leaves the 320 x 200 screen at (360, 100)"},
      {"0 5\nsin 3 4", "p.txt:2:1: expected a point \"x y\" (or smooth, straight, sine, arc), found \"sin 3 4\""},
      // The curve leaves (10, 0) rising, as the line from (0, 10) does, and runs off the top.
      {"smooth\n0 10\n10 0\n100 0", "p.txt:4:1: the curve from (10, 0) to (100, 0) swings out of the 320 x 200 screen at"},
  };
  for (const auto& [text, expected] : cases) {
    Problems problems;
    authoring::parse_path(text, "p.txt", problems);
    ASSERT_EQ(problems.size(), 1u) << text;
    EXPECT_EQ(problems.lines()[0].substr(0, expected.size()), expected) << problems.lines()[0];
  }
}

// Shapes with any parameters: drawn 8-connected and on the screen, or refused with a reason.
TEST(PathSource, ShapesOfAnySizeAreDrawnOnScreenOrRefused) {
  std::uint32_t state = 1993;
  const auto next = [&](int range) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(range));
  };
  for (int round = 0; round < 300; ++round) {
    const auto n = [&](int low, int high) { return std::to_string(low + next(high - low + 1)); };
    std::string text;
    switch (round % 3) {
      case 0:
        text = "sine x " + n(0, 319) + ".." + n(0, 319) + " centre " + n(-50, 250) + " amplitude " + n(-150, 150) +
               " wavelength " + n(1, 400) + "." + n(0, 9) + " phase " + n(-360, 360);
        break;
      case 1:
        text = "arc centre " + n(-100, 400) + " " + n(-100, 300) + " radius " + n(1, 300) + " angle " + n(-720, 720) +
               ".." + n(-720, 720);
        break;
      default:
        text = "smooth\n";
        for (int i = next(6); i >= 0; --i) text += n(0, 319) + " " + n(0, 199) + "\n";
        break;
    }
    Problems problems;
    const auto path = authoring::parse_path(text, "p", problems);
    EXPECT_EQ(path.origins.size(), path.offsets.size());
    if (!problems.empty()) continue;
    EXPECT_FALSE(path.offsets.empty()) << text;
    expect_eight_connected(points_of(path), text);
  }
}

struct WarningCase {
  const char* what;
  const char* text;
  unsigned glyph_width;
  std::vector<std::string> warnings;
};

TEST(PathWarnings, SteepAndBackwardStretchesAreNamedWithTheirXRange) {
  const std::vector<WarningCase> cases = {
      {"flat", "0 100\n319 100\n", 17, {}},
      {"1:1 is not steeper", "0 0\n199 199\n", 8, {}},
      {"a short step up", "0 100\n50 100\n50 96\n100 96\n", 8, {}},
      {"a climb", "0 100\n50 100\n52 60\n100 60\n", 8,
       {"p.txt:3:1: warning: the path runs steeper than 1:1 at x 50..52 (y 61..99) for more than a glyph's width (8 "
        "columns): the letters there turn on their side; spread it over more x"}},
      // Steeper than 1:1 within 22 columns of where it crosses its centre line, at x 0, 80 and 160.
      {"a steep sine", "sine x 0..159 centre 100 amplitude 40 wavelength 160", 8,
       {"p.txt:1:1: warning: the path runs steeper than 1:1 at x 3..21 (y 71..96) for more than a glyph's width (8 "
        "columns): the letters there turn on their side; spread it over more x",
        "p.txt:1:1: warning: the path runs steeper than 1:1 at x 63..101 (y 75..129) for more than a glyph's width (8 "
        "columns): the letters there turn on their side; spread it over more x",
        "p.txt:1:1: warning: the path runs steeper than 1:1 at x 143..156 (y 106..125) for more than a glyph's width (8 "
        "columns): the letters there turn on their side; spread it over more x"}},
      {"back over itself", "0 100\n100 100\n70 100\n200 100\n", 17,
       {"p.txt:3:1: warning: the path runs backwards from x 100 to x 70, 30 pixels, more than a glyph's width (17): the "
        "letters there show mirrored, over the ones beside them"}},
      {"back by less than a glyph", "0 100\n100 100\n70 100\n200 100\n", 30, {}},
      {"a table, x 0..5 along y 100 and back", "table\n32000\n32001\n32002\n32003\n32004\n32005\n32004\n32003\n32002\n32001\n32000\n", 3,
       {"p.txt:8:1: warning: the path runs backwards from x 5 to x 0, 5 pixels, more than a glyph's width (3): the "
        "letters there show mirrored, over the ones beside them"}},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.what);
    Problems problems, warnings;
    const auto path = authoring::parse_path(c.text, "p.txt", problems);
    ASSERT_TRUE(problems.empty()) << problems.lines()[0];
    authoring::warn_of_unreadable_path(path, c.glyph_width, warnings);
    EXPECT_EQ(warnings.lines(), c.warnings);
  }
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
