#include "authoring/path_source.h"

#include <cstdlib>
#include <optional>

#include "authoring/text_source.h"
#include "intro/image.h"

namespace authoring {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> fields(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' || s[i] == '\t' || s[i] == ',') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != ',') ++i;
    out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::optional<int> small_number(std::string_view s) {
  const auto v = parse_number(s);
  if (!v || *v > 1'000'000) return std::nullopt;
  return static_cast<int>(*v);
}

}  // namespace

std::vector<Point> line_after(Point from, Point to) {
  // Bresenham's line, every step to one of the eight neighbours.
  std::vector<Point> pixels;
  const int dx = std::abs(to.x - from.x), sx = from.x < to.x ? 1 : -1;
  const int dy = -std::abs(to.y - from.y), sy = from.y < to.y ? 1 : -1;
  int error = dx + dy;
  Point p = from;
  while (!(p == to)) {
    const int doubled = 2 * error;
    if (doubled >= dy) {
      error += dy;
      p.x += sx;
    }
    if (doubled <= dx) {
      error += dx;
      p.y += sy;
    }
    pixels.push_back(p);
  }
  return pixels;
}

PathColumns parse_path(std::string_view text, const std::string& file, Problems& problems) {
  PathColumns path;
  const std::size_t problems_before = problems.size();
  bool table = false;
  bool first_line = true;
  std::optional<Point> last;
  bool overflow_reported = false;
  const auto add_column = [&](Point p, const SourceLocation& where) {
    if (path.offsets.size() >= intro::kMaxPathLength) {
      if (!overflow_reported) {
        problems.add(where, "the path passes " + std::to_string(intro::kMaxPathLength) +
                                " columns here; the path table holds at most " +
                                std::to_string(intro::kMaxPathLength));
        overflow_reported = true;
      }
      return;
    }
    path.offsets.push_back(static_cast<std::uint16_t>(p.y * 320 + p.x));
    path.origins.push_back(where);
  };
  for (const SourceLine& line : split_lines(text)) {
    std::string_view content = line.text;
    if (const auto hash = content.find('#'); hash != std::string_view::npos) content = content.substr(0, hash);
    content = trim(content);
    if (content.empty()) continue;
    const SourceLocation where{file, line.number, static_cast<unsigned>(content.data() - line.text.data()) + 1};
    if (first_line) {
      first_line = false;
      if (content == "table") {
        table = true;
        continue;
      }
    }
    const auto words = fields(content);
    if (table) {
      const auto value = words.size() == 1 ? parse_number(words[0]) : std::nullopt;
      if (!value || *value > 63999) {
        problems.add(where, "expected one screen offset 0..63999 (y x 320 + x) per line, found \"" +
                                std::string(content) + "\"");
        continue;
      }
      const Point p{static_cast<int>(*value % 320), static_cast<int>(*value / 320)};
      if (last && (std::abs(p.x - last->x) > 1 || std::abs(p.y - last->y) > 1 || p == *last)) {
        problems.add(where, "entry " + std::to_string(*value) + " (x " + std::to_string(p.x) + ", y " +
                                std::to_string(p.y) + ") is not one of the eight pixels around the entry before it (x " +
                                std::to_string(last->x) + ", y " + std::to_string(last->y) + ")");
      }
      last = p;
      add_column(p, where);
      continue;
    }
    const auto x = words.size() == 2 ? small_number(words[0]) : std::nullopt;
    const auto y = words.size() == 2 ? small_number(words[1]) : std::nullopt;
    if (!x || !y) {
      problems.add(where, "expected a point \"x y\", found \"" + std::string(content) + "\"");
      continue;
    }
    if (*x > 319 || *y > 199) {
      problems.add(where, "point (" + std::to_string(*x) + ", " + std::to_string(*y) +
                              ") lies outside the 320 x 200 screen");
      continue;
    }
    const Point p{*x, *y};
    if (!last) {
      add_column(p, where);
    } else {
      for (const Point& step : line_after(*last, p)) add_column(step, where);
    }
    last = p;
  }
  if (path.offsets.empty() && problems.size() == problems_before) {
    problems.add({file, 0, 0}, table ? "the table holds no entry" : "the path holds no point");
  }
  return path;
}

}  // namespace authoring
