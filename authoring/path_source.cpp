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

namespace {

// Reads the path line by line: the first line says which form, each later one adds columns.
class PathReader {
 public:
  PathReader(const std::string& file, Problems& problems) : file_(file), problems_(problems) {}

  PathColumns read(std::string_view text) {
    const std::size_t problems_before = problems_.size();
    bool first_line = true;
    for (const SourceLine& line : split_lines(text)) {
      std::string_view content = line.text;
      if (const auto hash = content.find('#'); hash != std::string_view::npos) content = content.substr(0, hash);
      content = trim(content);
      if (content.empty()) continue;
      const SourceLocation where{file_, line.number, static_cast<unsigned>(content.data() - line.text.data()) + 1};
      if (first_line) {
        first_line = false;
        if (content == "table") {
          table_ = true;
          continue;
        }
      }
      if (table_) {
        read_table_entry(content, where);
      } else {
        read_point(content, where);
      }
    }
    if (path_.offsets.empty() && problems_.size() == problems_before) {
      problems_.add({file_, 0, 0}, table_ ? "the table holds no entry" : "the path holds no point");
    }
    return std::move(path_);
  }

 private:
  // One screen offset, taken as written; it must be a neighbour of the entry before it.
  void read_table_entry(std::string_view content, const SourceLocation& where) {
    const auto words = fields(content);
    const auto value = words.size() == 1 ? parse_number(words[0]) : std::nullopt;
    if (!value || *value > 63999) {
      problems_.add(where, "expected one screen offset 0..63999 (y x 320 + x) per line, found \"" +
                               std::string(content) + "\"");
      return;
    }
    const Point p{static_cast<int>(*value % 320), static_cast<int>(*value / 320)};
    if (last_ && (std::abs(p.x - last_->x) > 1 || std::abs(p.y - last_->y) > 1 || p == *last_)) {
      problems_.add(where, "entry " + std::to_string(*value) + " (x " + std::to_string(p.x) + ", y " +
                               std::to_string(p.y) + ") is not one of the eight pixels around the entry before it (x " +
                               std::to_string(last_->x) + ", y " + std::to_string(last_->y) + ")");
    }
    last_ = p;
    add_column(p, where);
  }

  // One point "x y", joined to the point before it by a line.
  void read_point(std::string_view content, const SourceLocation& where) {
    const auto words = fields(content);
    const auto x = words.size() == 2 ? small_number(words[0]) : std::nullopt;
    const auto y = words.size() == 2 ? small_number(words[1]) : std::nullopt;
    if (!x || !y) {
      problems_.add(where, "expected a point \"x y\", found \"" + std::string(content) + "\"");
      return;
    }
    if (*x > 319 || *y > 199) {
      problems_.add(where, "point (" + std::to_string(*x) + ", " + std::to_string(*y) +
                               ") lies outside the 320 x 200 screen");
      return;
    }
    const Point p{*x, *y};
    if (!last_) {
      add_column(p, where);
    } else {
      for (const Point& step : line_after(*last_, p)) add_column(step, where);
    }
    last_ = p;
  }

  void add_column(Point p, const SourceLocation& where) {
    if (path_.offsets.size() >= intro::kMaxPathLength) {
      if (!overflow_reported_) {
        problems_.add(where, "the path passes " + std::to_string(intro::kMaxPathLength) +
                                 " columns here; the path table holds at most " +
                                 std::to_string(intro::kMaxPathLength));
        overflow_reported_ = true;
      }
      return;
    }
    path_.offsets.push_back(static_cast<std::uint16_t>(p.y * 320 + p.x));
    path_.origins.push_back(where);
  }

  const std::string& file_;
  Problems& problems_;
  PathColumns path_;
  bool table_ = false;
  std::optional<Point> last_;
  bool overflow_reported_ = false;
};

}  // namespace

PathColumns parse_path(std::string_view text, const std::string& file, Problems& problems) {
  return PathReader(file, problems).read(text);
}

}  // namespace authoring
