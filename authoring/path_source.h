// SPDX-License-Identifier: GPL-3.0-or-later
// The scroller path source.
//
// Either a list of points, one "x y" (or "x, y") per line, joined by 8-connected straight
// lines, with repeated points collapsed; a line "smooth" makes the points after it join by a
// curve through them, up to a line "straight"; lines "sine ..." and "arc ..." add those shapes.
// Or a first line "table" and then one screen offset (y x 320 + x) per line, taken exactly as
// written, each entry one of the eight pixels around the one before it. "#" starts a comment;
// blank lines are skipped. authoring/README.md describes every form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/problems.h"

namespace authoring {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// The pixels of the 8-connected line from `from` to `to`: `to` included, `from` left out.
std::vector<Point> line_after(Point from, Point to);

struct PathColumns {
  std::vector<std::uint16_t> offsets;   // per strip column: y x 320 + x
  std::vector<SourceLocation> origins;  // per column: the source line that made it
};

PathColumns parse_path(std::string_view text, const std::string& file, Problems& problems);

// Warnings, at the path line where each stretch begins, about stretches the scroll text cannot
// follow and stay readable: steeper than 1:1 over a glyph's width of columns (the letters turn
// on their side), and turning back leftwards by more than a glyph's width (they show mirrored,
// over the letters beside them).
void warn_of_unreadable_path(const PathColumns& path, unsigned glyph_width, Problems& warnings);

}  // namespace authoring
