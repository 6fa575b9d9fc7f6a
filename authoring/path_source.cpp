// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/path_source.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <optional>

#include "authoring/text_source.h"
#include "hw/vga/geometry.h"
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

// A shape's parameter: decimal, signed, with an optional fraction ("-12.5").
std::optional<double> decimal(std::string_view s) {
  if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s.back())))) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != s.data() + s.size() || !(std::abs(value) <= 1'000'000)) return std::nullopt;
  return value;
}

bool on_screen(Point p) { return p.x >= 0 && p.x < hw::kGraphicsImageWidth && p.y >= 0 && p.y < hw::kFrameRows; }

bool neighbours(Point a, Point b) { return !(a == b) && std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; }

std::string point_text(Point p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

struct Vec {
  double x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
double distance(Vec a, Vec b) { return std::hypot(a.x - b.x, a.y - b.y); }
Vec vec(Point p) { return {double(p.x), double(p.y)}; }

// The pixels a curve passes, t running from 0 to 1, each one of the eight around the one
// before. Stops at the first sample off the screen, or once the path table could not hold more.
struct Traced {
  std::vector<Point> pixels;
  std::optional<Point> off_screen;  // the first sample, rounded, that lies outside the screen
};

Traced trace(const std::function<Vec(double)>& curve, double length) {
  // About four samples per pixel of length; a gap left between two samples is bridged by a
  // straight line, so a short estimate only costs smoothness.
  const int samples = static_cast<int>(std::clamp(std::ceil(length * 4), 1.0, double{1 << 20}));
  Traced traced;
  for (int i = 0; i <= samples; ++i) {
    // The reader's numbers are at most a million, so every sample is a few million at most.
    const Vec v = curve(static_cast<double>(i) / samples);
    const Point p{static_cast<int>(std::lround(v.x)), static_cast<int>(std::lround(v.y))};
    if (!on_screen(p)) {
      traced.off_screen = p;
      break;
    }
    if (traced.pixels.empty()) {
      traced.pixels.push_back(p);
    } else if (!(p == traced.pixels.back())) {
      for (const Point& step : line_after(traced.pixels.back(), p)) traced.pixels.push_back(step);
    }
    if (traced.pixels.size() > intro::kMaxPathLength) break;
  }
  // Rounding turns some diagonal steps into a step across and one down; each such corner would
  // draw two strip columns on one screen column, so where the pixels around a corner touch,
  // the corner goes. The ends stay, so a curve still meets its points.
  std::vector<Point> kept;
  for (std::size_t i = 0; i < traced.pixels.size(); ++i) {
    const bool inner = i > 0 && i + 1 < traced.pixels.size();
    if (inner && neighbours(kept.back(), traced.pixels[i + 1])) continue;
    kept.push_back(traced.pixels[i]);
  }
  traced.pixels = std::move(kept);
  return traced;
}

// The centripetal Catmull-Rom segment from p1 to p2 (Barry and Goldman's form): it passes
// through every point, and unlike the uniform form makes no loop or cusp where points lie
// unevenly apart. p0 and p3 are the points before and after.
std::function<Vec(double)> catmull_rom(Vec p0, Vec p1, Vec p2, Vec p3) {
  const double t0 = 0;
  const double t1 = t0 + std::sqrt(distance(p0, p1));
  const double t2 = t1 + std::sqrt(distance(p1, p2));
  const double t3 = t2 + std::sqrt(distance(p2, p3));
  return [=](double s) {
    const double t = t1 + s * (t2 - t1);
    const Vec a1 = ((t1 - t) / (t1 - t0)) * p0 + ((t - t0) / (t1 - t0)) * p1;
    const Vec a2 = ((t2 - t) / (t2 - t1)) * p1 + ((t - t1) / (t2 - t1)) * p2;
    const Vec a3 = ((t3 - t) / (t3 - t2)) * p2 + ((t - t2) / (t3 - t2)) * p3;
    const Vec b1 = ((t2 - t) / (t2 - t0)) * a1 + ((t - t0) / (t2 - t0)) * a2;
    const Vec b2 = ((t3 - t) / (t3 - t1)) * a2 + ((t - t1) / (t3 - t1)) * a3;
    return ((t2 - t) / (t2 - t1)) * b1 + ((t - t1) / (t2 - t1)) * b2;
  };
}

constexpr double kRadiansPerDegree = std::numbers::pi / 180;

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

// One line's words, each able to say where it stands.
struct LineWords {
  SourceLocation line;        // the line, at its first word
  std::string_view text;      // the whole line as written
  std::vector<std::string_view> words;
  SourceLocation at(std::string_view word) const {
    return {line.file, line.line, static_cast<unsigned>(word.data() - text.data()) + 1};
  }
};

// A shape's "name value ..." pairs, each name once, values as the name takes them.
struct Parameter {
  const char* name;
  int values;
  std::vector<std::string_view> words;  // set once read: the name, then its values
};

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
        continue;
      }
      const LineWords words{where, line.text, fields(content)};
      const std::string_view first = words.words.empty() ? std::string_view() : words.words.front();  // "," has none
      if (first == "smooth" || first == "straight") {
        if (words.words.size() > 1) {
          problems_.add(
              words.at(words.words[1]),
              "\"" + std::string(first) + "\" stands on a line of its own, found \"" + std::string(content) + "\"");
          continue;
        }
        finish_curve();
        smooth_ = first == "smooth";
      } else if (first == "sine") {
        finish_curve();
        read_sine(words);
      } else if (first == "arc") {
        finish_curve();
        read_arc(words);
      } else {
        read_point(content, words, where);
      }
    }
    finish_curve();
    if (path_.offsets.empty() && problems_.size() == problems_before) {
      problems_.add({file_, 0, 0}, table_ ? "the table holds no entry" : "the path holds no point");
    }
    return std::move(path_);
  }

 private:
  struct CurvePoint {
    Point point;
    SourceLocation where;
  };

  // One screen offset, taken as written; it must be a neighbour of the entry before it.
  void read_table_entry(std::string_view content, const SourceLocation& where) {
    const auto words = fields(content);
    const auto value = words.size() == 1 ? parse_number(words[0]) : std::nullopt;
    if (!value || *value > 63999) {
      problems_.add(where, "expected one screen offset 0..63999 (y x 320 + x) per line, found \"" +
                               std::string(content) + "\"");
      return;
    }
    const Point p{static_cast<int>(*value % hw::kGraphicsImageWidth), static_cast<int>(*value / hw::kGraphicsImageWidth)};
    if (last_ && (std::abs(p.x - last_->x) > 1 || std::abs(p.y - last_->y) > 1 || p == *last_)) {
      problems_.add(where, "entry " + std::to_string(*value) + " (x " + std::to_string(p.x) + ", y " +
                               std::to_string(p.y) + ") is not one of the eight pixels around the entry before it (x " +
                               std::to_string(last_->x) + ", y " + std::to_string(last_->y) + ")");
    }
    last_ = p;
    add_column(p, where);
  }

  // One point "x y": joined to the point before it by a line, or after "smooth" by the curve
  // through the points around it (drawn once the run of smooth points ends).
  void read_point(std::string_view content, const LineWords& words, const SourceLocation& where) {
    const auto x = words.words.size() == 2 ? small_number(words.words[0]) : std::nullopt;
    const auto y = words.words.size() == 2 ? small_number(words.words[1]) : std::nullopt;
    if (!x || !y) {
      problems_.add(where, "expected a point \"x y\" (or smooth, straight, sine, arc), found \"" +
                               std::string(content) + "\"");
      return;
    }
    if (*x > 319 || *y > 199) {
      problems_.add(where, "point (" + std::to_string(*x) + ", " + std::to_string(*y) +
                               ") lies outside the 320 x 200 screen");
      return;
    }
    const Point p{*x, *y};
    if (!smooth_ || !last_) {
      append({p}, where);
      return;
    }
    if (curve_.empty()) curve_.push_back({*last_, where});  // the curve starts where the path stands
    if (!(p == curve_.back().point)) curve_.push_back({p, where});
  }

  // Draws the run of smooth points, each segment's columns at the line of the point it ends at.
  void finish_curve() {
    for (std::size_t i = 0; i + 1 < curve_.size(); ++i) {
      const Vec p1 = vec(curve_[i].point), p2 = vec(curve_[i + 1].point);
      // Past the ends, the curve goes on as straight as it came.
      const Vec p0 = i > 0 ? vec(curve_[i - 1].point) : 2 * p1 - p2;
      const Vec p3 = i + 2 < curve_.size() ? vec(curve_[i + 2].point) : 2 * p2 - p1;
      const Traced traced = trace(catmull_rom(p0, p1, p2, p3), distance(p0, p1) + distance(p1, p2) + distance(p2, p3));
      if (traced.off_screen) {
        problems_.add(curve_[i + 1].where,
                      "the curve from " + point_text(curve_[i].point) + " to " + point_text(curve_[i + 1].point) +
                          " swings out of the 320 x 200 screen at " + point_text(*traced.off_screen) +
                          "; move the points in from the edge, or add one between them");
        break;
      }
      append(traced.pixels, curve_[i + 1].where);
    }
    if (!curve_.empty()) last_ = curve_.back().point;
    curve_.clear();
  }

  // sine x FIRST..LAST centre Y amplitude A wavelength W [phase DEGREES]
  void read_sine(const LineWords& line) {
    std::vector<Parameter> parameters = {
        {"x", 1, {}}, {"centre", 1, {}}, {"amplitude", 1, {}}, {"wavelength", 1, {}}, {"phase", 1, {}}};
    if (!read_parameters(line, "sine x FIRST..LAST centre Y amplitude A wavelength W [phase DEGREES]", parameters, 4)) {
      return;
    }
    const auto& x_words = parameters[0].words;
    const auto range = x_range(line, x_words);
    const auto centre = number(line, "sine", parameters[1].words, 1);
    const auto amplitude = number(line, "sine", parameters[2].words, 1);
    const auto wavelength = number(line, "sine", parameters[3].words, 1);
    const auto phase =
        parameters[4].words.empty() ? std::optional<double>(0) : number(line, "sine", parameters[4].words, 1);
    if (!range || !centre || !amplitude || !wavelength || !phase) return;
    if (*wavelength <= 0) {
      problems_.add(line.at(parameters[3].words[1]),
                    "sine: the wavelength must be above 0, is " + std::string(parameters[3].words[1]));
      return;
    }
    const double first = range->first, last = range->second;
    const auto curve = [=](double t) {
      const double x = first + t * (last - first);
      const double angle = 2 * std::numbers::pi * (x - first) / *wavelength + *phase * kRadiansPerDegree;
      return Vec{x, *centre - *amplitude * std::sin(angle)};
    };
    const double across = std::abs(last - first);
    const Traced traced = trace(curve, across + 4 * std::abs(*amplitude) * (across / *wavelength + 1));
    if (traced.off_screen) {
      problems_.add(line.line, "sine: the wave leaves the 320 x 200 screen at x " +
                                   std::to_string(traced.off_screen->x) + " (y " +
                                   std::to_string(traced.off_screen->y) + "); keep centre +- amplitude within 0..199");
      return;
    }
    append(traced.pixels, line.line);
  }

  // arc centre X Y radius R angle FROM..TO
  void read_arc(const LineWords& line) {
    std::vector<Parameter> parameters = {{"centre", 2, {}}, {"radius", 1, {}}, {"angle", 1, {}}};
    if (!read_parameters(line, "arc centre X Y radius R angle FROM..TO", parameters, 3)) return;
    const auto cx = number(line, "arc", parameters[0].words, 1);
    const auto cy = number(line, "arc", parameters[0].words, 2);
    const auto radius = number(line, "arc", parameters[1].words, 1);
    const auto angles = angle_range(line, parameters[2].words);
    if (!cx || !cy || !radius || !angles) return;
    if (*radius <= 0) {
      problems_.add(line.at(parameters[1].words[1]),
                    "arc: the radius must be above 0, is " + std::string(parameters[1].words[1]));
      return;
    }
    const double from = angles->first * kRadiansPerDegree, to = angles->second * kRadiansPerDegree;
    // Angles as on a clock face turned to the mathematician's way: 0 to the right, 90 up.
    const auto curve = [=](double t) {
      const double a = from + t * (to - from);
      return Vec{*cx + *radius * std::cos(a), *cy - *radius * std::sin(a)};
    };
    const Traced traced = trace(curve, *radius * std::abs(to - from));
    if (traced.off_screen) {
      problems_.add(line.line, "arc: the arc leaves the 320 x 200 screen at " + point_text(*traced.off_screen) +
                                   "; keep centre +- radius on the screen over the angles drawn");
      return;
    }
    append(traced.pixels, line.line);
  }

  // Fills each parameter's words from "name value ..." pairs; the first `required` must be given.
  bool read_parameters(const LineWords& line, const std::string& form, std::vector<Parameter>& parameters,
                       std::size_t required) {
    const std::string name(line.words[0]);
    std::string known;
    for (const Parameter& p : parameters) known += (known.empty() ? "" : " ") + std::string(p.name);
    const auto parameter_named = [&](std::string_view word) {
      if (word == "center") word = "centre";
      return std::find_if(parameters.begin(), parameters.end(), [&](const Parameter& p) { return word == p.name; });
    };
    const auto is_name = [&](std::string_view word) { return parameter_named(word) != parameters.end(); };
    for (std::size_t i = 1; i < line.words.size();) {
      const auto found = parameter_named(line.words[i]);
      if (found == parameters.end()) {
        problems_.add(line.at(line.words[i]), name + ": unknown word \"" + std::string(line.words[i]) +
                                                  "\" (known: " + known + "; the form: " + form + ")");
        return false;
      }
      if (!found->words.empty()) {
        problems_.add(line.at(line.words[i]), name + ": " + found->name + " is given twice");
        return false;
      }
      const std::size_t values_end = i + static_cast<std::size_t>(found->values) + 1;
      const auto word_at = [&](std::size_t k) { return line.words.begin() + static_cast<std::ptrdiff_t>(k); };
      if (values_end > line.words.size() || std::any_of(word_at(i + 1), word_at(values_end), is_name)) {
        problems_.add(line.at(line.words[i]), name + ": " + found->name + " needs " +
                                                  (found->values == 1 ? "a value" : "two values") +
                                                  " (the form: " + form + ")");
        return false;
      }
      found->words.assign(word_at(i), word_at(values_end));
      i = values_end;
    }
    for (std::size_t p = 0; p < required; ++p) {
      if (parameters[p].words.empty()) {
        problems_.add(line.line, name + " needs " + parameters[p].name + " (the form: " + form + ")");
        return false;
      }
    }
    return true;
  }

  std::optional<double> number(const LineWords& line, const char* name, const std::vector<std::string_view>& words,
                               std::size_t index) {
    const auto value = decimal(words[index]);
    if (!value) {
      problems_.add(line.at(words[index]), std::string(name) + ": " + std::string(words[0]) +
                                               " must be a number such as 12 or -7.5, found \"" +
                                               std::string(words[index]) + "\"");
    }
    return value;
  }

  // "FIRST..LAST", split at the "..".
  std::optional<std::pair<std::string_view, std::string_view>> range_words(const LineWords& line, const char* name,
                                                                           std::string_view word, const char* form) {
    const auto dots = word.find("..");
    if (dots == std::string_view::npos) {
      problems_.add(line.at(word),
                    std::string(name) + ": expected a range " + form + ", found \"" + std::string(word) + "\"");
      return std::nullopt;
    }
    return std::pair(word.substr(0, dots), word.substr(dots + 2));
  }

  std::optional<std::pair<int, int>> x_range(const LineWords& line, const std::vector<std::string_view>& words) {
    const auto parts = range_words(line, "sine", words[1], "FIRST..LAST of x");
    if (!parts) return std::nullopt;
    const auto first = small_number(parts->first), last = small_number(parts->second);
    if (!first || !last || *first > 319 || *last > 319 || *first == *last) {
      problems_.add(line.at(words[1]),
                    "sine: the x range must be two different columns 0..319, found \"" + std::string(words[1]) + "\"");
      return std::nullopt;
    }
    return std::pair(*first, *last);
  }

  std::optional<std::pair<double, double>> angle_range(const LineWords& line,
                                                       const std::vector<std::string_view>& words) {
    const auto parts = range_words(line, "arc", words[1], "FROM..TO in degrees");
    if (!parts) return std::nullopt;
    const auto from = decimal(parts->first), to = decimal(parts->second);
    if (!from || !to || *from == *to) {
      problems_.add(line.at(words[1]), "arc: the angles must be two different numbers of degrees, found \"" +
                                           std::string(words[1]) + "\"");
      return std::nullopt;
    }
    return std::pair(*from, *to);
  }

  // Adds pixels to the path: the first joined to the path's end by a straight line, a pixel
  // where the path already stands adding nothing.
  void append(const std::vector<Point>& pixels, const SourceLocation& where) {
    for (const Point& p : pixels) {
      if (!last_) {
        add_column(p, where);
      } else {
        for (const Point& step : line_after(*last_, p)) add_column(step, where);
      }
      last_ = p;
    }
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
    path_.offsets.push_back(static_cast<std::uint16_t>(p.y * hw::kGraphicsImageWidth + p.x));
    path_.origins.push_back(where);
  }

  const std::string& file_;
  Problems& problems_;
  PathColumns path_;
  bool table_ = false;
  bool smooth_ = false;
  std::vector<CurvePoint> curve_;  // the run of smooth points not yet drawn, from where it starts
  std::optional<Point> last_;
  bool overflow_reported_ = false;
};

}  // namespace

PathColumns parse_path(std::string_view text, const std::string& file, Problems& problems) {
  return PathReader(file, problems).read(text);
}

namespace {

// The path's columns as screen x and y.
struct PathPoints {
  std::vector<int> xs, ys;
};

std::string range_text(const char* axis, int low, int high) {
  return std::string(axis) + " " + std::to_string(low) + (high > low ? ".." + std::to_string(high) : "");
}

// Steep: a glyph's width of steps that moves more rows up and down than columns across,
// whichever way across (turning back is the other warning's business). Windows that follow
// one another are one stretch.
void warn_of_steep_stretches(const PathColumns& path, const PathPoints& p, std::size_t width, Problems& warnings) {
  const std::size_t n = p.xs.size();
  if (n <= width) return;
  const std::size_t windows = n - width;
  // Rows moved less columns moved, in the step from column c.
  const auto rise = [&](std::size_t c) { return std::abs(p.ys[c + 1] - p.ys[c]) - std::abs(p.xs[c + 1] - p.xs[c]); };
  std::vector<bool> steep(windows);
  int rise_in_window = 0;
  for (std::size_t c = 0; c < width; ++c) rise_in_window += rise(c);
  for (std::size_t s = 0; s < windows; ++s) {
    if (s > 0) rise_in_window += rise(s + width - 1) - rise(s - 1);
    steep[s] = rise_in_window > 0;
  }
  for (std::size_t s = 0; s < windows;) {
    if (!steep[s]) {
      ++s;
      continue;
    }
    std::size_t end = s;
    while (end + 1 < windows && steep[end + 1]) ++end;
    // Named by the columns at the middle of the steep windows: a glyph centred there turns.
    const auto first = static_cast<std::ptrdiff_t>(s + width / 2), last = static_cast<std::ptrdiff_t>(end + width / 2);
    const auto [x_low, x_high] = std::minmax_element(p.xs.begin() + first, p.xs.begin() + last + 1);
    const auto [y_low, y_high] = std::minmax_element(p.ys.begin() + first, p.ys.begin() + last + 1);
    warnings.add(path.origins[static_cast<std::size_t>(first)],
                 "warning: the path runs steeper than 1:1 at " + range_text("x", *x_low, *x_high) + " (" +
                     range_text("y", *y_low, *y_high) + ") for more than a glyph's width (" + std::to_string(width) +
                     " columns): the letters there turn on their side; spread it over more x");
    s = end + 1;
  }
}

// Backwards: the path turns back left of the furthest x it has reached, by more than a glyph.
void warn_of_backward_stretches(const PathColumns& path, const PathPoints& p, std::size_t width, Problems& warnings) {
  const std::size_t n = p.xs.size();
  int furthest = p.xs[0];
  for (std::size_t c = 1; c < n;) {
    if (p.xs[c] >= furthest) {
      furthest = p.xs[c++];
      continue;
    }
    const std::size_t start = c;
    int lowest = p.xs[c];
    while (c < n && p.xs[c] < furthest) lowest = std::min(lowest, p.xs[c++]);
    if (static_cast<std::size_t>(furthest - lowest) > width) {
      warnings.add(path.origins[start], "warning: the path runs backwards from x " + std::to_string(furthest) +
                                            " to x " + std::to_string(lowest) + ", " +
                                            std::to_string(furthest - lowest) + " pixels, more than a glyph's width (" +
                                            std::to_string(width) +
                                            "): the letters there show mirrored, over the ones beside them");
    }
  }
}

}  // namespace

void warn_of_unreadable_path(const PathColumns& path, unsigned glyph_width, Problems& warnings) {
  const std::size_t n = path.offsets.size();
  if (n < 2 || glyph_width == 0) return;
  PathPoints points{std::vector<int>(n), std::vector<int>(n)};
  for (std::size_t c = 0; c < n; ++c) {
    points.xs[c] = path.offsets[c] % hw::kGraphicsImageWidth;
    points.ys[c] = path.offsets[c] / hw::kGraphicsImageWidth;
  }
  warn_of_steep_stretches(path, points, glyph_width, warnings);
  warn_of_backward_stretches(path, points, glyph_width, warnings);
}

}  // namespace authoring
