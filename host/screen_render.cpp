#include "host/screen_render.h"

#include "host/text_font.h"

#include <algorithm>
#include <cstring>

namespace host {

std::array<hw::u8, 768> dac_to_rgb(const std::array<hw::u8, 768>& dac) {
  std::array<hw::u8, 768> rgb{};
  for (std::size_t i = 0; i < 768; ++i) rgb[i] = static_cast<hw::u8>((dac[i] & 0x3F) * 255 / 63);
  return rgb;
}

void render_screen(const hw::Frame& frame, const std::vector<hw::u8>& screen, std::vector<hw::u8>& indices) {
  indices.resize(std::size_t{kScreenWidth} * kScreenHeight);
  if (frame.graphics()) {
    for (int line = 0; line < kScreenHeight; ++line) {
      const hw::u8* source = screen.data() + line * 320;
      hw::u8* row = indices.data() + line * kScreenWidth;
      for (int x = 0; x < 320; ++x) row[2 * x] = row[2 * x + 1] = source[x];
    }
    return;
  }
  // Text mode: characters blink every 32 frames (on for 16, off for 16), the cursor every 16.
  const auto& attribute_palette = hw::text_attribute_palette();
  const auto& font = text_font();
  const bool blink_visible = (frame.number() / 16) % 2 == 0;
  const bool cursor_visible = (frame.number() / 8) % 2 == 0;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const hw::u8 ch = screen[(row * 80 + col) * 2];
      const hw::u8 attribute = screen[(row * 80 + col) * 2 + 1];
      const hw::u8 fg = attribute_palette[attribute & 0x0F];
      const hw::u8 bg = attribute_palette[(attribute >> 4) & 0x07];
      const bool hidden = (attribute & 0x80) && !blink_visible;
      for (int y = 0; y < 16; ++y) {
        hw::u8 bits = hidden ? 0 : font[ch * 16u + y];
        // The BIOS's mode 3 cursor: scan lines 13 and 14 of the cell, in the text colour.
        if (cursor_visible && row == frame.cursor_row() && col == frame.cursor_col() && (y == 13 || y == 14)) bits = 0xFF;
        hw::u8* out = indices.data() + (row * 16 + y) * kScreenWidth + col * 8;
        for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
  }
}

namespace {

// Two colour channels per 32-bit lane pair, so one multiply blends red and blue together.
inline std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  const std::uint32_t keep = 256 - weight;
  const std::uint32_t rb = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
  const std::uint32_t g = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
  return 0xFF000000u | rb | g;
}

// Kept apart with non-aliasing pointers so that the compiler turns it into vector code.
void blend_rows(const std::uint32_t* __restrict a, const std::uint32_t* __restrict b, std::uint32_t weight,
                std::uint32_t* __restrict out, int width) {
  for (int x = 0; x < width; ++x) out[x] = blend(a[x], b[x], weight);
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::axis_taps(int source_size, int output_size) {
  std::vector<Tap> taps(static_cast<std::size_t>(output_size > 0 ? output_size : 0));
  if (output_size <= 0 || source_size <= 0) return taps;
  const long multiple = (output_size + source_size - 1) / source_size;  // the nearest-neighbour step
  const long prescaled = source_size * multiple;
  for (int i = 0; i < output_size; ++i) {
    // Centre of output pixel i in prescaled pixels, in 1/256ths: (i + 0.5) * prescaled / output - 0.5.
    const long position = ((2L * i + 1) * prescaled * 256) / (2L * output_size) - 128;
    long p0 = position >= 0 ? position / 256 : -1;
    long fraction = position >= 0 ? position % 256 : 0;
    if (p0 < 0) p0 = 0;
    const long p1 = p0 + 1 < prescaled ? p0 + 1 : prescaled - 1;
    const auto first = static_cast<std::uint16_t>(p0 / multiple);
    const auto second = static_cast<std::uint16_t>(p1 / multiple);
    if (first == second) fraction = 0;
    taps[static_cast<std::size_t>(i)] = {first, second, static_cast<std::uint16_t>(fraction)};
  }
  return taps;
}

void SharpScaler::scale(const std::vector<hw::u8>& indices, const std::array<hw::u8, 768>& rgb, int width,
                        int height, std::uint32_t* out, int out_pitch_pixels, const std::vector<hw::u8>* previous) {
  constexpr std::size_t kScreenBytes = std::size_t{kScreenWidth} * kScreenHeight;
  if (width <= 0 || height <= 0 || indices.size() < kScreenBytes) return;
  if (width != width_ || height != height_ || (previous != nullptr && previous->size() < kScreenBytes)) previous = nullptr;
  std::array<bool, kScreenHeight> changed{};
  for (int row = 0; row < kScreenHeight; ++row) {
    const std::size_t at = std::size_t{kScreenWidth} * static_cast<std::size_t>(row);
    changed[static_cast<std::size_t>(row)] =
        previous == nullptr || std::memcmp(indices.data() + at, previous->data() + at, kScreenWidth) != 0;
  }
  if (width != width_ || height != height_) {
    columns_ = axis_taps(kScreenWidth, width);
    rows_ = axis_taps(kScreenHeight, height);
    width_ = width;
    height_ = height;
    row_a_.assign(static_cast<std::size_t>(width), 0);
    row_b_.assign(static_cast<std::size_t>(width), 0);
  }
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < 256; ++i) {
    colours[i] = 0xFF000000u | (std::uint32_t{rgb[i * 3]} << 16) | (std::uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];
  }
  // One screen row scaled across, into `row`.
  auto scale_row = [&](int source_row, std::vector<std::uint32_t>& row) {
    const hw::u8* source = indices.data() + std::size_t{kScreenWidth} * static_cast<std::size_t>(source_row);
    for (std::size_t x = 0; x < columns_.size(); ++x) {
      const Tap& t = columns_[x];
      const std::uint32_t a = colours[source[t.first]];
      row[x] = t.weight == 0 ? a : blend(a, colours[source[t.second]], t.weight);
    }
  };
  int cached_a = -1, cached_b = -1;  // the screen rows now in row_a_ and row_b_
  for (int y = 0; y < height; ++y) {
    const Tap& t = rows_[static_cast<std::size_t>(y)];
    if (!changed[t.first] && !(t.weight != 0 && changed[t.second])) continue;
    if (cached_a != t.first) {
      if (cached_b == t.first) {
        row_a_.swap(row_b_);
        std::swap(cached_a, cached_b);
      } else {
        scale_row(t.first, row_a_);
        cached_a = t.first;
      }
    }
    std::uint32_t* line = out + std::ptrdiff_t{out_pitch_pixels} * y;
    if (t.weight == 0) {
      std::copy(row_a_.begin(), row_a_.end(), line);
      continue;
    }
    if (cached_b != t.second) {
      scale_row(t.second, row_b_);
      cached_b = t.second;
    }
    blend_rows(row_a_.data(), row_b_.data(), t.weight, line, width);
  }
}

}  // namespace host
