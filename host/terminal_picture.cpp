// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "hw/vga/code_page_437.h"

namespace host {

TerminalColours terminal_colours_for(const char* colorterm) {
  if (colorterm != nullptr && (std::strstr(colorterm, "truecolor") != nullptr || std::strstr(colorterm, "24bit") != nullptr)) {
    return TerminalColours::truecolor;
  }
  return TerminalColours::palette256;
}

CellLayout layout_cells(int columns, int rows, int cell_width_px, int cell_height_px) {
  CellLayout layout;
  layout.columns = std::max(columns, 0);
  layout.rows = std::max(rows, 0);
  if (columns <= 0 || rows <= 0) return layout;
  // How much taller a cell is than it is wide.
  const double cell_aspect =
      cell_width_px > 0 && cell_height_px > 0 ? double(cell_height_px) / double(cell_width_px) : 2.0;
  int width = static_cast<int>(std::lround(rows * cell_aspect * 4.0 / 3.0));
  int height = rows;
  if (width > columns) {
    width = columns;
    height = std::clamp(static_cast<int>(std::lround(columns * 3.0 / (4.0 * cell_aspect))), 1, rows);
  }
  layout.width = std::max(width, 1);
  layout.height = height;
  layout.x = (columns - layout.width) / 2;
  layout.y = (rows - layout.height) / 2;
  return layout;
}

std::vector<AreaSampler::Span> AreaSampler::spans(int source_size, int output_size) {
  // Measured in 1 / (source_size * output_size) of the axis: output pixel j covers
  // [j * source_size, (j + 1) * source_size), source pixel i covers [i * output_size, (i + 1) * output_size).
  std::vector<Span> result(static_cast<std::size_t>(output_size));
  for (int j = 0; j < output_size; ++j) {
    const long begin = long(j) * source_size, end = long(j + 1) * source_size;
    Span& span = result[static_cast<std::size_t>(j)];
    span.first = static_cast<int>(begin / output_size);
    for (long i = span.first; i * output_size < end; ++i) {
      const long overlap = std::min(end, (i + 1) * output_size) - std::max(begin, i * output_size);
      span.weights.push_back(static_cast<std::uint32_t>(overlap));
    }
  }
  return result;
}

void AreaSampler::sample(const hw::ScreenImage& picture, const std::array<hw::u8, 768>& rgb, int width, int height,
                         std::vector<std::uint32_t>& out) {
  out.assign(static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)), 0);
  if (width <= 0 || height <= 0 || picture.width <= 0 || picture.height <= 0) return;
  if (picture.width != source_w_ || picture.height != source_h_ || width != out_w_ || height != out_h_) {
    columns_ = spans(picture.width, width);
    rows_ = spans(picture.height, height);
    source_w_ = picture.width;
    source_h_ = picture.height;
    out_w_ = width;
    out_h_ = height;
  }
  const std::size_t across = static_cast<std::size_t>(width) * 3;
  row_sums_.resize(across);
  std::vector<std::uint64_t> sums(across);
  // Each output pixel's weights add up to the source width across and the source height down.
  const std::uint64_t total = std::uint64_t(picture.width) * std::uint64_t(picture.height);
  // The row last resampled across: a row shared by two output rows, or one that repeats the
  // row above it (mode 13h shows each pixel row on two scan lines), is resampled once.
  const hw::u8* resampled = nullptr;
  for (int k = 0; k < height; ++k) {
    std::fill(sums.begin(), sums.end(), 0);
    const Span& down = rows_[static_cast<std::size_t>(k)];
    for (std::size_t t = 0; t < down.weights.size(); ++t) {
      const int source_row = down.first + static_cast<int>(t);
      const hw::u8* line = picture.indices.data() + std::size_t(source_row) * std::size_t(picture.width);
      if (resampled == nullptr || (line != resampled && std::memcmp(line, resampled, std::size_t(picture.width)) != 0)) {
        for (int j = 0; j < width; ++j) {
          const Span& across_span = columns_[static_cast<std::size_t>(j)];
          std::uint32_t r = 0, g = 0, b = 0;
          for (std::size_t u = 0; u < across_span.weights.size(); ++u) {
            const std::size_t entry = std::size_t{line[across_span.first + static_cast<int>(u)]} * 3;
            const std::uint32_t w = across_span.weights[u];
            r += w * rgb[entry];
            g += w * rgb[entry + 1];
            b += w * rgb[entry + 2];
          }
          row_sums_[std::size_t(j) * 3] = r;
          row_sums_[std::size_t(j) * 3 + 1] = g;
          row_sums_[std::size_t(j) * 3 + 2] = b;
        }
        resampled = line;
      }
      const std::uint64_t w = down.weights[t];
      for (std::size_t i = 0; i < across; ++i) sums[i] += w * row_sums_[i];
    }
    std::uint32_t* row = out.data() + std::size_t(k) * std::size_t(width);
    for (int j = 0; j < width; ++j) {
      const auto channel = [&](int c) {
        return static_cast<std::uint32_t>((sums[std::size_t(j) * 3 + std::size_t(c)] + total / 2) / total);
      };
      row[j] = channel(0) << 16 | channel(1) << 8 | channel(2);
    }
  }
}

namespace {

// OKLab (Björn Ottosson's perceptual space): equal distances look about equally different,
// unlike in sRGB, where the grey ramp wins over the cube's purples and blues.
struct OkLab {
  float l, a, b;
};

OkLab oklab_of(std::uint32_t rgb) {
  static const std::array<float, 256> kLinear = [] {
    std::array<float, 256> table{};
    for (int v = 0; v < 256; ++v) {
      const double c = v / 255.0;
      table[std::size_t(v)] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return table;
  }();
  const float r = kLinear[rgb >> 16 & 0xFF], g = kLinear[rgb >> 8 & 0xFF], b = kLinear[rgb & 0xFF];
  const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

float distance2(const OkLab& p, const OkLab& q) {
  return (p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b);
}

// The 240 colours 16..255 in OKLab.
const std::array<OkLab, 240>& palette_oklab() {
  static const std::array<OkLab, 240> kPalette = [] {
    std::array<OkLab, 240> colours{};
    for (int n = 16; n < 256; ++n) colours[std::size_t(n - 16)] = oklab_of(palette256_rgb(n));
    return colours;
  }();
  return kPalette;
}

int nearest_in_oklab(const OkLab& target) {
  const auto& palette = palette_oklab();
  int best = 0;
  float best_distance = distance2(target, palette[0]);
  for (int i = 1; i < 240; ++i)
    if (const float d = distance2(target, palette[std::size_t(i)]); d < best_distance) {
      best = i;
      best_distance = d;
    }
  return best + 16;
}

// What a colour comes to in 256 colours, worked out once for each colour of 6 bits a
// component (the VGA's own precision; the rounding is far below the palette's steps): the
// nearest entry, and where a mix with a second one comes nearer, that one and its share.
struct PaletteChoice {
  hw::u8 nearest = 0, other = 0, share = 0;  // share of `other` in 1/256 (0: no mix)
};

const PaletteChoice& palette_choice(std::uint32_t rgb) {
  static std::vector<PaletteChoice> choices(std::size_t(1) << 18);
  const std::size_t key = (rgb >> 18 & 0x3F) << 12 | (rgb >> 10 & 0x3F) << 6 | (rgb >> 2 & 0x3F);
  PaletteChoice& choice = choices[key];
  if (choice.nearest != 0) return choice;
  const auto centre = [](std::uint32_t c) { return (c << 2 | c >> 4) & 0xFF; };  // 6 bits back to 8
  const std::uint32_t representative = centre(std::uint32_t(key >> 12)) << 16 | centre(std::uint32_t(key >> 6 & 0x3F)) << 8 |
                                       centre(std::uint32_t(key & 0x3F));
  const OkLab target = oklab_of(representative);
  const int nearest = nearest_in_oklab(target);
  choice.nearest = hw::u8(nearest);
  // The mix partner: the entry nearest to the target's mirror image beyond the nearest one.
  const OkLab& c1 = palette_oklab()[std::size_t(nearest - 16)];
  const OkLab mirror{2 * target.l - c1.l, 2 * target.a - c1.a, 2 * target.b - c1.b};
  const int other = nearest_in_oklab(mirror);
  const OkLab& c2 = palette_oklab()[std::size_t(other - 16)];
  const OkLab step{c2.l - c1.l, c2.a - c1.a, c2.b - c1.b};
  const float length2 = step.l * step.l + step.a * step.a + step.b * step.b;
  // Nearer than about a just noticeable difference (0.02 in OKLab) needs no mix.
  constexpr float kNoticeable = 0.02f;
  if (other != nearest && length2 > 0 && distance2(target, c1) > kNoticeable * kNoticeable) {
    const float t = std::clamp(((target.l - c1.l) * step.l + (target.a - c1.a) * step.a + (target.b - c1.b) * step.b) / length2,
                               0.0f, 1.0f);
    const OkLab mixed{c1.l + t * step.l, c1.a + t * step.a, c1.b + t * step.b};
    // Only where the mix is clearly nearer than the nearest entry alone.
    if (distance2(target, mixed) < 0.5f * distance2(target, c1) && t >= 1.0f / 16) {
      choice.other = hw::u8(other);
      choice.share = hw::u8(std::min(255.0f, t * 256.0f));
    }
  }
  return choice;
}

}  // namespace

std::uint32_t palette256_rgb(int n) {
  static constexpr std::uint32_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};
  if (n >= 232) {
    const std::uint32_t v = 8 + 10 * std::uint32_t(n - 232);
    return v << 16 | v << 8 | v;
  }
  const int i = std::max(n, 16) - 16;
  return kCubeLevels[i / 36] << 16 | kCubeLevels[i / 6 % 6] << 8 | kCubeLevels[i % 6];
}

int nearest_palette256(std::uint32_t rgb) { return palette_choice(rgb).nearest; }

int palette256_at(std::uint32_t rgb, int x, int y) {
  // A 4 x 4 Bayer matrix: thresholds spread evenly over every 4 x 4 block of dots.
  static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const PaletteChoice& choice = palette_choice(rgb);
  if (choice.share == 0) return choice.nearest;
  const int threshold = kBayer[y & 3][x & 3] * 16 + 8;
  return choice.share > threshold ? choice.other : choice.nearest;
}

CellShape cell_shape_for(const char* setting) {
  return setting != nullptr && std::strcmp(setting, "sextants") == 0 ? CellShape::sextants : CellShape::half_blocks;
}

void CellScreen::reset(const CellLayout& layout, TerminalColours colours, CellShape shape) {
  pen_ = Pen{};
  pen_glyph_ = 0;
  layout_ = layout;
  colours_ = colours;
  shape_ = shape;
  const std::size_t cells = std::size_t(layout.columns) * std::size_t(layout.rows);
  shown_.assign(cells, Cell{});
  wanted_.assign(cells, Cell{});
}

std::uint32_t CellScreen::terminal_colour(std::uint32_t rgb, int x, int y) const {
  return colours_ == TerminalColours::truecolor ? rgb : static_cast<std::uint32_t>(palette256_at(rgb, x, y));
}

void CellScreen::append_colour(std::string& out, bool foreground, std::uint32_t colour) const {
  out += foreground ? "38;" : "48;";
  if (colours_ == TerminalColours::truecolor) {
    out += "2;";
    out += std::to_string(colour >> 16 & 0xFF);
    out += ';';
    out += std::to_string(colour >> 8 & 0xFF);
    out += ';';
    out += std::to_string(colour & 0xFF);
  } else {
    out += "5;";
    out += std::to_string(colour);
  }
}

namespace {

constexpr char32_t kUpperHalf = 0x2580, kLowerHalf = 0x2584, kFullBlock = 0x2588, kLeftHalf = 0x258C,
                   kRightHalf = 0x2590, kFirstSextant = 0x1FB00, kLastSextant = 0x1FB3B;

int distance2(std::uint32_t a, std::uint32_t b) {
  const int dr = int(a >> 16 & 0xFF) - int(b >> 16 & 0xFF), dg = int(a >> 8 & 0xFF) - int(b >> 8 & 0xFF),
            db = int(a & 0xFF) - int(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

std::uint32_t mean(const std::uint32_t* p, int mask, bool set) {
  std::uint32_t r = 0, g = 0, b = 0, n = 0;
  for (int k = 0; k < 6; ++k) {
    if (((mask >> k & 1) != 0) != set) continue;
    r += p[k] >> 16 & 0xFF;
    g += p[k] >> 8 & 0xFF;
    b += p[k] & 0xFF;
    ++n;
  }
  return n == 0 ? 0 : ((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | ((b + n / 2) / n);
}

// The sextant character that sets the dots of `pattern` (bit 0 top left, bit 1 top right,
// ... bit 5 bottom right). Unicode gives the two half columns their older block characters
// and no sextant of their own.
char32_t sextant_glyph(int pattern) {
  if (pattern == 21) return kLeftHalf;
  if (pattern == 42) return kRightHalf;
  return kFirstSextant + char32_t(pattern - 1 - (pattern > 21 ? 1 : 0) - (pattern > 42 ? 1 : 0));
}

// The dots a sextant character sets (the inverse of sextant_glyph), 0 for other characters.
int sextant_pattern(char32_t glyph) {
  if (glyph == kLeftHalf) return 21;
  if (glyph == kRightHalf) return 42;
  if (glyph < kFirstSextant || glyph > kLastSextant) return 0;
  int pattern = int(glyph - kFirstSextant) + 1;
  if (pattern >= 21) ++pattern;
  if (pattern >= 42) ++pattern;
  return pattern;
}

// The character that sets exactly the dots `glyph` leaves clear: drawn with the colours
// swapped, it shows the same cell. 0 where there is none.
char32_t inverse_glyph(char32_t glyph) {
  if (glyph == kUpperHalf) return kLowerHalf;
  if (glyph == kLowerHalf) return kUpperHalf;
  if (const int pattern = sextant_pattern(glyph); pattern != 0) return sextant_glyph(63 ^ pattern);
  return 0;
}

// Brightness in five steps (0 dark .. 4 bright), for a terminal without colour. The square
// root spreads the dark colours, of which the shows have many, over more steps.
int shade_level(std::uint32_t rgb) {
  const double luma = (0.299 * double(rgb >> 16 & 0xFF) + 0.587 * double(rgb >> 8 & 0xFF) + 0.114 * double(rgb & 0xFF)) / 255.0;
  return std::clamp(int(std::sqrt(luma) * 5.0), 0, 4);
}

char32_t shade_glyph(int level) {
  static constexpr char32_t kShades[] = {U' ', 0x2591, 0x2592, 0x2593, kFullBlock};
  return kShades[level];
}

// The brightness step of `n` dots together.
int shade_level(const std::uint32_t* dots, int n) {
  std::uint32_t r = 0, g = 0, b = 0;
  for (int k = 0; k < n; ++k) {
    r += dots[k] >> 16 & 0xFF;
    g += dots[k] >> 8 & 0xFF;
    b += dots[k] & 0xFF;
  }
  const auto u = std::uint32_t(n);
  return shade_level((r / u) << 16 | (g / u) << 8 | (b / u));
}

}  // namespace

CellScreen::Cell CellScreen::uniform(std::uint32_t rgb, int x, int y) const {
  if (colours_ == TerminalColours::monochrome) return {0, 0, shade_glyph(shade_level(rgb))};
  return {0, terminal_colour(rgb, x, y), U' '};
}

CellScreen::Cell CellScreen::fit(const std::uint32_t* p, int x, int y) const {
  if (colours_ == TerminalColours::monochrome) {
    // In the terminal's own ink on its own paper: a half block where one half is bright and
    // the other dark, else the shade of the whole cell.
    if (shape_ == CellShape::half_blocks) {
      const int top = shade_level(p[0]), bottom = shade_level(p[1]);
      if (top >= 3 && bottom <= 1) return {0, 0, kUpperHalf};
      if (bottom >= 3 && top <= 1) return {0, 0, kLowerHalf};
    }
    return {0, 0, shade_glyph(shade_level(p, dots_across(shape_) * dots_down(shape_)))};
  }
  if (shape_ == CellShape::half_blocks) {
    const std::uint32_t top = terminal_colour(p[0], x, 2 * y), bottom = terminal_colour(p[1], x, 2 * y + 1);
    return top == bottom ? Cell{0, bottom, U' '} : Cell{top, bottom, kUpperHalf};
  }
  // Two colours for the six dots: start from the two dots furthest apart, give every dot to
  // the nearer, and once more to the nearer of the two groups' averages.
  int a = 0, b = 0, widest = 0;
  for (int i = 0; i < 6; ++i)
    for (int j = i + 1; j < 6; ++j)
      if (const int d = distance2(p[i], p[j]); d > widest) {
        widest = d;
        a = i;
        b = j;
      }
  if (widest == 0) return uniform(p[0], x, y);
  std::uint32_t colour_a = p[a], colour_b = p[b];
  int mask = 0;  // the dots nearer to colour_b
  for (int pass = 0; pass < 2; ++pass) {
    mask = 0;
    for (int k = 0; k < 6; ++k)
      if (distance2(p[k], colour_b) < distance2(p[k], colour_a)) mask |= 1 << k;
    if (mask == 0 || mask == 63) break;
    colour_a = mean(p, mask, false);
    colour_b = mean(p, mask, true);
  }
  if (mask == 0 || mask == 63) return uniform(mean(p, 0, false), x, y);
  // The top left dot is always background, so that one cell has one way of being written.
  std::uint32_t fg = terminal_colour(colour_b, x, y), bg = terminal_colour(colour_a, x, y);
  if ((mask & 1) != 0) {
    mask ^= 63;
    std::swap(fg, bg);
  }
  if (fg == bg) return {0, bg, U' '};
  return {fg, bg, sextant_glyph(mask)};
}

int CellScreen::draw(const std::vector<std::uint32_t>& pixels, std::string& out) {
  const CellLayout& l = layout_;
  const std::size_t dots = std::size_t(dots_across(shape_)) * std::size_t(dots_down(shape_));
  if (pixels.size() != std::size_t(l.width) * std::size_t(l.height) * dots) return 0;
  fit_cells(pixels);
  changed_.clear();
  for (std::size_t i = 0; i < wanted_.size(); ++i)
    if (!(wanted_[i] == shown_[i])) changed_.push_back(int(i));
  if (changed_.empty()) return 0;
  if (synchronized_) out += "\x1b[?2026h";  // begin a synchronized update
  // Colour changes are most of the bytes (a 24-bit one is up to 17), cursor moves a few: for
  // the fewest bytes the cells go out in the order that keeps the pen's colours longest.
  by_colour_.clear();
  if (order_ == Order::fewest_bytes) index_colours();
  changed_due_.reset(changed_.size());
  const auto due_changed = [this](std::size_t k) { return due(changed_[k]); };
  int written = 0;
  for (;;) {
    int next = next_in_pen_colours();
    if (next < 0) {
      // In the screen's order, the first changed cell; else none shares a colour with the
      // pen: the first changed cell from the cursor on.
      const std::size_t from =
          order_ == Order::screen
              ? 0
              : std::size_t(std::lower_bound(changed_.begin(), changed_.end(), cursor_cell()) - changed_.begin());
      std::size_t k = changed_due_.next(from, due_changed);
      if (k == changed_.size()) k = changed_due_.next(0, due_changed);
      if (k == changed_.size()) break;
      next = changed_[k];
    }
    written += write_from(next, out);
  }
  if (synchronized_) out += "\x1b[?2026l";
  return written;
}

// The cell the cursor is on; waiting to wrap, the first of the next row (or of the screen).
int CellScreen::cursor_cell() const {
  return pen_.row < 0 ? 0 : (pen_.row * layout_.columns + pen_.col) % int(shown_.size());
}

// Each colour the changed cells need, with the cells that need it, sorted by colour and then
// by place: the cells that share a colour with the pen are one binary search away.
void CellScreen::index_colours() {
  if (colours_ == TerminalColours::monochrome) return;
  for (const int i : changed_) {
    const Cell& cell = wanted_[std::size_t(i)];
    by_colour_.push_back({cell.bg, i});
    if (cell.glyph != U' ') by_colour_.push_back({cell.fg, i});
  }
  std::sort(by_colour_.begin(), by_colour_.end());
  colour_due_.reset(by_colour_.size());
}

int CellScreen::colour_changes(const Cell& cell) const {
  const Written w = encode(cell, pen_);
  return int(w.fg != kUnknown && w.fg != pen_.fg) + int(w.bg != kUnknown && w.bg != pen_.bg);
}

// The entries of by_colour_ for `colour`.
std::pair<std::size_t, std::size_t> CellScreen::colour_entries(std::uint32_t colour) const {
  const auto begin = by_colour_.begin();
  const auto first = std::lower_bound(begin, by_colour_.end(), std::pair{colour, 0});
  const auto last = std::upper_bound(first, by_colour_.end(), std::pair{colour, int(shown_.size())});
  return {std::size_t(first - begin), std::size_t(last - begin)};
}

// The changed cell to write next while the pen keeps a colour: the one under the cursor if it
// needs no change, else the nearest to the cursor (in the screen's order) that needs none, else
// the nearest that needs one. -1: none shares a pen colour.
int CellScreen::next_in_pen_colours() {
  if (by_colour_.empty()) return -1;
  const int columns = layout_.columns;
  const int cursor = cursor_cell();
  if (pen_.row >= 0 && pen_.col < columns && due(cursor) &&
      colour_changes(wanted_[std::size_t(cursor)]) == 0)
    return cursor;
  // How far from the cursor a cell is in the screen's order: a cell just before it is as near
  // as one just after (CUB is as short as CUF).
  const auto apart = [cursor](int i) { return std::abs(i - cursor); };
  const auto due_entry = [this](std::size_t k) { return due(by_colour_[k].second); };
  int best = -1, best_changes = 3;
  // A look at the first few due cells of each colour bounds the work when many share one.
  constexpr int kLook = 16;
  for (const std::uint32_t colour : {pen_.fg, pen_.bg}) {
    if (colour == kUnknown) continue;
    const auto begin = by_colour_.begin();
    const auto [first, last] = colour_entries(colour);
    const std::size_t from = std::size_t(std::lower_bound(begin + std::ptrdiff_t(first), begin + std::ptrdiff_t(last),
                                                          std::pair{colour, cursor}) - begin);
    int looked = 0;
    // From the cursor to the colour's last cell, then from its first cell back to the cursor.
    for (const auto& [start, stop] : {std::pair{from, last}, std::pair{first, from}}) {
      for (std::size_t k = colour_due_.next(start, due_entry); k < stop && looked < kLook && best_changes > 0;
           k = colour_due_.next(k + 1, due_entry)) {
        ++looked;
        const int i = by_colour_[k].second;
        const int changes = colour_changes(wanted_[std::size_t(i)]);
        if (changes < best_changes || (changes == best_changes && apart(i) < apart(best))) {
          best = i;
          best_changes = changes;
        }
      }
    }
  }
  return best_changes <= 1 ? best : -1;
}

// Writes the cell at `index`, and after it the run of cells equal to it by REP where that is
// shorter. Returns the cells that changed.
int CellScreen::write_from(int index, std::string& out) {
  const CellLayout& l = layout_;
  const int row = index / l.columns;
  int col = index % l.columns;
  const std::size_t row_start = std::size_t(row) * std::size_t(l.columns);
  const Cell& want = wanted_[std::size_t(index)];
  move_to(row, col, out);
  write_cell(want, out);
  shown_[std::size_t(index)] = want;
  int written = 1;
  ++col;
  // The same cell again, changed or not: REP repeats the character where that is shorter.
  int run = 0;
  while (col + run < l.columns && wanted_[row_start + std::size_t(col + run)] == want) ++run;
  if (!repeat_ || run == 0) return written;
  const std::string repeat = "\x1b[" + (run > 1 ? std::to_string(run) : std::string()) + "b";
  std::string glyph;
  hw::append_utf8(glyph, pen_glyph_);
  if (repeat.size() >= glyph.size() * std::size_t(run)) return written;
  out += repeat;
  for (int k = 0; k < run; ++k) {
    Cell& shown = shown_[row_start + std::size_t(col + k)];
    if (!(shown == want)) ++written;
    shown = want;
  }
  pen_.col = std::min(col + run, l.columns);
  return written;
}

// The cells the picture's area wants, each fitted to its dots; the rest of the terminal black.
void CellScreen::fit_cells(const std::vector<std::uint32_t>& pixels) {
  const CellLayout& l = layout_;
  const int across = dots_across(shape_), down = dots_down(shape_);
  const std::size_t pixels_wide = std::size_t(l.width) * std::size_t(across);
  std::fill(wanted_.begin(), wanted_.end(), uniform(0));
  std::uint32_t dots[6];
  for (int y = 0; y < l.height; ++y) {
    Cell* cells = wanted_.data() + std::size_t(l.y + y) * std::size_t(l.columns) + std::size_t(l.x);
    for (int x = 0; x < l.width; ++x) {
      for (int dy = 0; dy < down; ++dy)
        for (int dx = 0; dx < across; ++dx)
          dots[dy * across + dx] =
              pixels[(std::size_t(y) * std::size_t(down) + std::size_t(dy)) * pixels_wide + std::size_t(x * across + dx)];
      cells[x] = fit(dots, x, y);
    }
  }
}

// The ways of writing a cell: one colour is a space on it or a full block in it; two colours
// an upper half block (or sextant) over the lower, or the inverse shape with the colours
// swapped. Each costs the colour changes it needs from the pen; the cheapest is taken.
CellScreen::Written CellScreen::encode(const Cell& cell, const Pen& pen) const {
  if (colours_ == TerminalColours::monochrome) return {cell.glyph, kUnknown, kUnknown};
  if (cell.glyph == U' ') {
    if (pen.bg != cell.bg && pen.fg == cell.bg) return {kFullBlock, cell.bg, kUnknown};
    return {U' ', kUnknown, cell.bg};
  }
  const Written plain{cell.glyph, cell.fg, cell.bg};
  const char32_t inverse = inverse_glyph(cell.glyph);
  if (inverse == 0) return plain;
  const int plain_changes = int(pen.fg != cell.fg) + int(pen.bg != cell.bg);
  const int inverse_changes = int(pen.fg != cell.bg) + int(pen.bg != cell.fg);
  return inverse_changes < plain_changes ? Written{inverse, cell.bg, cell.fg} : plain;
}

// The shortest of the moves that take the cursor from the pen to row, col: the absolute one,
// within the row, down by line feeds or CUD, up by CUU, back to the start of the row by CR,
// or over the unchanged cells between by writing them again where they need no colour change.
void CellScreen::move_to(int row, int col, std::string& out) {
  Pen& pen = pen_;
  if (pen.row == row && pen.col == col) return;
  const auto number = [](int n) { return std::to_string(n); };
  std::string best = "\x1b[";
  if (row > 0 || col > 0) best += number(row + 1);
  if (col > 0) best += ";" + number(col + 1);
  best += "H";
  const auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  // Across within one row, from a column known (not waiting to wrap).
  const auto across = [&](int from, int to) -> std::optional<std::string> {
    if (from == to) return std::string();
    if (from >= layout_.columns) return std::nullopt;
    if (to > from) return to - from == 1 ? std::string("\x1b[C") : "\x1b[" + number(to - from) + "C";
    return from - to == 1 ? std::string("\x1b[D") : "\x1b[" + number(from - to) + "D";
  };
  const auto from_start = [&](int to) { return "\r" + (to == 0 ? std::string() : *across(0, to)); };
  if (pen.row >= 0) {
    if (pen.row == row) {
      if (const auto a = across(pen.col, col)) consider(*a);
      consider(from_start(col));
      consider("\x1b[" + number(col + 1) + "G");
      // Over the cells between, written again as they are.
      if (pen.col < col && pen.col < layout_.columns) {
        std::string again;
        bool possible = true;
        const std::size_t row_start = std::size_t(row) * std::size_t(layout_.columns);
        for (int c = pen.col; c < col && possible; ++c) {
          // A cell still due shows what the terminal has not been told (after a reset, nothing
          // known): only cells already up to date are written again.
          if (due(int(row_start) + c)) {
            possible = false;
            break;
          }
          const Written w = encode(shown_[row_start + std::size_t(c)], pen);
          possible = (w.fg == kUnknown || w.fg == pen.fg) && (w.bg == kUnknown || w.bg == pen.bg);
          hw::append_utf8(again, w.glyph);
          if (again.size() >= best.size()) possible = false;  // no shorter: stop looking
        }
        if (possible) consider(again);
      }
    } else if (pen.row < row) {
      const int down = row - pen.row;
      const std::string vertical = down <= 3 ? std::string(std::size_t(down), '\n') : "\x1b[" + number(down) + "B";
      if (const auto a = across(pen.col, col)) consider(vertical + *a);
      consider(vertical + from_start(col));
    } else {
      const int up = pen.row - row;
      const std::string vertical = up == 1 ? std::string("\x1b[A") : "\x1b[" + number(up) + "A";
      if (const auto a = across(pen.col, col)) consider(vertical + *a);
      consider(vertical + from_start(col));
    }
  }
  out += best;
  pen.row = row;
  pen.col = col;
}

void CellScreen::write_cell(const Cell& want, std::string& out) {
  Pen& pen = pen_;
  const Written w = encode(want, pen);
  const bool set_fg = w.fg != kUnknown && pen.fg != w.fg;
  const bool set_bg = w.bg != kUnknown && pen.bg != w.bg;
  if (set_fg || set_bg) {
    out += "\x1b[";
    if (set_fg) append_colour(out, true, w.fg);
    if (set_fg && set_bg) out += ';';
    if (set_bg) append_colour(out, false, w.bg);
    out += 'm';
    if (set_fg) pen.fg = w.fg;
    if (set_bg) pen.bg = w.bg;
  }
  hw::append_utf8(out, w.glyph);
  pen_glyph_ = w.glyph;
  pen.col += 1;
  if (pen.col >= layout_.columns) pen.col = layout_.columns;  // the cursor waits to wrap
}

}  // namespace host
