// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal_sixel.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// Mode 13h's picture shows each pixel row on two scan lines: one row of each pair is enough.
bool rows_doubled(const hw::ScreenImage& picture) {
  if (picture.height % 2 != 0) return false;
  const auto w = std::size_t(picture.width);
  for (int y = 0; y < picture.height; y += 2)
    if (std::memcmp(&picture.indices[std::size_t(y) * w], &picture.indices[std::size_t(y + 1) * w], w) != 0) return false;
  return true;
}

void append_number(std::string& out, int n) { out += std::to_string(n); }

// One run of sixels of the same pattern: "!count" where that is shorter.
void append_run(std::string& out, char sixel, int count) {
  if (count >= 4) {
    out += '!';
    append_number(out, count);
    out += sixel;
  } else {
    out.append(std::size_t(count), sixel);
  }
}

}  // namespace

bool SixelScreen::reset(int columns, int rows, int cell_width, int cell_height) {
  columns_ = columns;
  rows_ = rows;
  cell_width_ = cell_width;
  cell_height_ = cell_height;
  scale_ = 0;
  anything_shown_ = false;
  shown_.clear();
  source_width_ = source_height_ = 0;
  return cell_width > 0 && cell_height > 0 && columns > 0 && rows > 1;
}

namespace {

// The picture's rows as sent: one of each doubled pair.
std::vector<hw::u8> single_rows(const hw::ScreenImage& picture, bool doubled, int height) {
  const auto width = std::size_t(picture.width);
  std::vector<hw::u8> rows(width * std::size_t(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(&rows[std::size_t(y) * width], &picture.indices[std::size_t(doubled ? 2 * y : y) * width], width);
  return rows;
}

// One colour's line of sixels across a band, in runs.
void append_sixel_line(std::string& out, const hw::u8* line, int output_width) {
  char run_sixel = 0;
  int run = 0;
  for (int ox = 0; ox < output_width; ++ox) {
    const char sixel = char(63 + line[ox]);
    if (sixel == run_sixel) {
      ++run;
    } else {
      if (run > 0) append_run(out, run_sixel, run);
      run_sixel = sixel;
      run = 1;
    }
  }
  if (run_sixel != 63) append_run(out, run_sixel, run);  // trailing empty sixels need not go
}

// A colour register in percent of full intensity.
void append_register(std::string& out, int colour, const std::array<hw::u8, 768>& rgb) {
  out += '#';
  append_number(out, colour);
  for (int c = 0; c < 3; ++c) {
    out += c == 0 ? ";2;" : ";";
    append_number(out, (rgb[std::size_t(colour) * 3 + std::size_t(c)] * 100 + 127) / 255);
  }
}

}  // namespace

bool SixelScreen::place(int width, int height) {
  // The last row of cells stays free: an image that reached it would scroll the screen.
  const int pixels_wide = columns_ * cell_width_, pixels_high = (rows_ - 1) * cell_height_;
  const int scale = std::min(pixels_wide / width, pixels_high / height);
  if (scale < 1) return false;
  if (scale != scale_ || width != source_width_ || height != source_height_) {
    scale_ = scale;
    source_width_ = width;
    source_height_ = height;
    column_ = (pixels_wide - width * scale) / 2 / cell_width_;
    row_ = (pixels_high - height * scale) / 2 / cell_height_;
    anything_shown_ = false;
  }
  return true;
}

std::vector<bool> SixelScreen::changed_cell_rows(const std::vector<hw::u8>& rows_now,
                                                 const std::array<hw::u8, 768>& rgb) const {
  const int width = source_width_, height = source_height_;
  // The picture's rows that changed: an index, or the colour of an index in the row.
  std::array<bool, 256> recoloured{};
  for (int i = 0; i < 256; ++i)
    recoloured[std::size_t(i)] = !anything_shown_ || std::memcmp(&rgb[std::size_t(i) * 3], &shown_rgb_[std::size_t(i) * 3], 3) != 0;
  std::vector<bool> changed(std::size_t(height), !anything_shown_);
  if (anything_shown_) {
    for (int y = 0; y < height; ++y) {
      const hw::u8* now = &rows_now[std::size_t(y) * std::size_t(width)];
      const hw::u8* before = &shown_[std::size_t(y) * std::size_t(width)];
      bool row_changed = std::memcmp(now, before, std::size_t(width)) != 0;
      for (int x = 0; x < width && !row_changed; ++x) row_changed = recoloured[now[x]];
      changed[std::size_t(y)] = row_changed;
    }
  }
  // The same in rows of cells: each covers cell_height_ output rows.
  const int cell_rows = (height * scale_ + cell_height_ - 1) / cell_height_;
  std::vector<bool> cell_row_changed(std::size_t(cell_rows), false);
  for (int y = 0; y < height; ++y)
    if (changed[std::size_t(y)])
      for (int oy = y * scale_; oy < (y + 1) * scale_; ++oy) cell_row_changed[std::size_t(oy / cell_height_)] = true;
  return cell_row_changed;
}

void SixelScreen::append_band(std::string& out, const std::vector<hw::u8>& rows_now, int band, int band_rows,
                              const std::array<hw::u8, 768>& rgb, std::array<bool, 256>& defined) {
  const int width = source_width_, output_width = width * scale_;
  // The band's bits, colour by colour, in one pass over its rows.
  std::array<int, 256> slot_of{};
  slot_of.fill(-1);
  std::vector<int>& colours_in_band = band_colours_;
  colours_in_band.clear();
  for (int k = 0; k < band_rows; ++k) {
    const hw::u8* row = &rows_now[std::size_t((band + k) / scale_) * std::size_t(width)];
    for (int x = 0; x < width; ++x)
      if (slot_of[row[x]] < 0) {
        slot_of[row[x]] = int(colours_in_band.size());
        colours_in_band.push_back(row[x]);
      }
  }
  std::vector<hw::u8>& bits = band_bits_;  // a row of bits per colour
  bits.assign(colours_in_band.size() * std::size_t(output_width), 0);
  for (int k = 0; k < band_rows; ++k) {
    const hw::u8* row = &rows_now[std::size_t((band + k) / scale_) * std::size_t(width)];
    for (int x = 0; x < width; ++x) {
      hw::u8* at = &bits[std::size_t(slot_of[row[x]]) * std::size_t(output_width) + std::size_t(x * scale_)];
      for (int r = 0; r < scale_; ++r) at[r] = hw::u8(at[r] | 1 << k);
    }
  }
  std::sort(colours_in_band.begin(), colours_in_band.end());
  bool first_colour = true;
  for (const int colour : colours_in_band) {
    if (!defined[std::size_t(colour)]) {
      append_register(out, colour, rgb);
      defined[std::size_t(colour)] = true;
    }
    if (!first_colour) out += '$';  // back to the band's start for the next colour
    first_colour = false;
    out += '#';
    append_number(out, colour);
    append_sixel_line(out, &bits[std::size_t(slot_of[std::size_t(colour)]) * std::size_t(output_width)], output_width);
  }
}

void SixelScreen::append_image(std::string& out, const std::vector<hw::u8>& rows_now, int first, int last,
                               const std::array<hw::u8, 768>& rgb) {
  const int output_width = source_width_ * scale_, output_height = source_height_ * scale_;
  const int top = first * cell_height_, bottom = std::min(output_height, (last + 1) * cell_height_);
  // The image: from its cell, colour 0 of the registers left as it is (P2 = 1), pixels 1:1.
  out += "\x1b[";
  append_number(out, row_ + first + 1);
  out += ';';
  append_number(out, column_ + 1);
  out += "H\x1bP0;1;0q\"1;1;";
  append_number(out, output_width);
  out += ';';
  append_number(out, bottom - top);
  std::array<bool, 256> defined{};
  for (int band = top; band < bottom; band += 6) {
    append_band(out, rows_now, band, std::min(6, bottom - band), rgb, defined);
    if (band + 6 < bottom) out += '-';
  }
  out += "\x1b\\";
}

int SixelScreen::draw(const hw::ScreenImage& picture, const std::array<hw::u8, 768>& rgb, std::string& out) {
  if (cell_width_ <= 0 || cell_height_ <= 0 || picture.width <= 0) return 0;
  const bool doubled = rows_doubled(picture);
  const int height = doubled ? picture.height / 2 : picture.height;
  if (!place(picture.width, height)) return 0;
  std::vector<hw::u8> rows_now = single_rows(picture, doubled, height);
  const std::vector<bool> cell_row_changed = changed_cell_rows(rows_now, rgb);

  // Each run of changed rows of cells as one image.
  int written = 0;
  const int cell_rows = int(cell_row_changed.size());
  for (int first = 0; first < cell_rows;) {
    if (!cell_row_changed[std::size_t(first)]) {
      ++first;
      continue;
    }
    int last = first;
    while (last + 1 < cell_rows && cell_row_changed[std::size_t(last + 1)]) ++last;
    append_image(out, rows_now, first, last, rgb);
    written += last - first + 1;
    first = last + 1;
  }
  shown_ = std::move(rows_now);
  shown_rgb_ = rgb;
  anything_shown_ = true;
  return written;
}

}  // namespace host
