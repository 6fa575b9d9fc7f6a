// The scroller path source.
//
// Either a list of points, one "x y" (or "x, y") per line, joined by 8-connected straight
// lines, with repeated points collapsed; or a first line "table" and then one screen offset
// (y x 320 + x) per line, taken exactly as written, each entry one of the eight pixels
// around the one before it. "#" starts a comment; blank lines are skipped.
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

}  // namespace authoring
