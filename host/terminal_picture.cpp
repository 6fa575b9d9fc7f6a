// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

int nearest_palette256(std::uint32_t rgb) {
  static constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};
  const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
  // Each component's nearest cube level, worked out once: this runs for every cell pixel.
  static const std::array<hw::u8, 256> kNearestLevel = [] {
    std::array<hw::u8, 256> table{};
    for (int v = 0; v < 256; ++v) {
      int best = 0;
      for (int i = 1; i < 6; ++i)
        if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
      table[std::size_t(v)] = hw::u8(best);
    }
    return table;
  }();
  const auto nearest_level = [](int v) { return int(kNearestLevel[std::size_t(v)]); };
  const auto distance = [&](int cr, int cg, int cb) { return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b); };
  const int ri = nearest_level(r), gi = nearest_level(g), bi = nearest_level(b);
  const int cube = 16 + 36 * ri + 6 * gi + bi;
  const int cube_distance = distance(kCubeLevels[ri], kCubeLevels[gi], kCubeLevels[bi]);
  // The grey ramp: 24 steps from 8 to 238.
  const int grey_step = std::clamp(((r + g + b) / 3 - 8 + 5) / 10, 0, 23);
  const int grey = 8 + 10 * grey_step;
  return distance(grey, grey, grey) < cube_distance ? 232 + grey_step : cube;
}

CellShape cell_shape_for(const char* setting) {
  return setting != nullptr && std::strcmp(setting, "sextants") == 0 ? CellShape::sextants : CellShape::half_blocks;
}

void CellScreen::reset(const CellLayout& layout, TerminalColours colours, CellShape shape) {
  layout_ = layout;
  colours_ = colours;
  shape_ = shape;
  const std::size_t cells = std::size_t(layout.columns) * std::size_t(layout.rows);
  shown_.assign(cells, Cell{});
  wanted_.assign(cells, Cell{});
}

std::uint32_t CellScreen::terminal_colour(std::uint32_t rgb) const {
  return colours_ == TerminalColours::truecolor ? rgb : static_cast<std::uint32_t>(nearest_palette256(rgb));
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

constexpr char32_t kUpperHalf = 0x2580, kRightHalf = 0x2590, kFirstSextant = 0x1FB00;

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
  if (pattern == 42) return kRightHalf;
  return kFirstSextant + char32_t(pattern - 1 - (pattern > 21 ? 1 : 0) - (pattern > 42 ? 1 : 0));
}

}  // namespace

CellScreen::Cell CellScreen::uniform(std::uint32_t rgb) const { return {0, terminal_colour(rgb), U' '}; }

CellScreen::Cell CellScreen::fit(const std::uint32_t* p) const {
  if (shape_ == CellShape::half_blocks) {
    const std::uint32_t top = terminal_colour(p[0]), bottom = terminal_colour(p[1]);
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
  if (widest == 0) return uniform(p[0]);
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
  if (mask == 0 || mask == 63) return uniform(mean(p, 0, false));
  // The top left dot is always background, so that one cell has one way of being written.
  std::uint32_t fg = terminal_colour(colour_b), bg = terminal_colour(colour_a);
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
  int written = 0;
  Pen pen;
  for (int row = 0; row < l.rows; ++row) {
    for (int col = 0; col < l.columns; ++col) {
      const std::size_t at = std::size_t(row) * std::size_t(l.columns) + std::size_t(col);
      const Cell& want = wanted_[at];
      if (want == shown_[at]) continue;
      if (written == 0) out += "\x1b[?2026h";  // begin a synchronized update
      write_cell(row, col, want, pen, out);
      shown_[at] = want;
      ++written;
    }
  }
  if (written > 0) out += "\x1b[?2026l";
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
      cells[x] = fit(dots);
    }
  }
}

// One cell at row, col: the cursor moved there (forward within a row, else to the place),
// the colours that differ from the pen's set, then the glyph.
void CellScreen::write_cell(int row, int col, const Cell& want, Pen& pen, std::string& out) const {
  if (pen.row == row && pen.col < col) {
    out += "\x1b[";
    if (col - pen.col > 1) out += std::to_string(col - pen.col);
    out += 'C';
  } else if (pen.row != row || pen.col != col) {
    out += "\x1b[";
    out += std::to_string(row + 1);
    out += ';';
    out += std::to_string(col + 1);
    out += 'H';
  }
  // A cell of one colour is a space on that background; otherwise its character in the
  // foreground colour on the background colour.
  const bool set_fg = want.glyph != U' ' && pen.fg != want.fg;
  const bool set_bg = pen.bg != want.bg;
  if (set_fg || set_bg) {
    out += "\x1b[";
    if (set_fg) append_colour(out, true, want.fg);
    if (set_fg && set_bg) out += ';';
    if (set_bg) append_colour(out, false, want.bg);
    out += 'm';
    if (set_fg) pen.fg = want.fg;
    pen.bg = want.bg;
  }
  hw::append_utf8(out, want.glyph);
  pen.row = row;
  pen.col = col + 1;
  if (pen.col >= layout_.columns) pen.row = -1;  // the cursor waits to wrap: move it before the next cell
}

}  // namespace host
