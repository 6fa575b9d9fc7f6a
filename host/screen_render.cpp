#include "host/screen_render.h"

#include <algorithm>
#include <cstring>

namespace host {

std::array<hw::u8, 768> dac_to_rgb(const std::array<hw::u8, 768>& dac) {
  std::array<hw::u8, 768> rgb{};
  for (std::size_t i = 0; i < 768; ++i) rgb[i] = static_cast<hw::u8>((dac[i] & 0x3F) * 255 / 63);
  return rgb;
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

void SharpScaler::scale(const hw::ScreenImage& screen, const std::array<hw::u8, 768>& rgb, int width, int height,
                        std::uint32_t* out, int out_pitch_pixels, const hw::ScreenImage* previous) {
  const std::size_t source_width = screen.width > 0 ? static_cast<std::size_t>(screen.width) : 0;
  const std::size_t source_height = screen.height > 0 ? static_cast<std::size_t>(screen.height) : 0;
  if (width <= 0 || height <= 0 || source_width == 0 || source_height == 0 ||
      screen.indices.size() < source_width * source_height) {
    return;
  }
  const bool same_geometry = width == width_ && height == height_ && screen.width == source_width_ &&
                             screen.height == source_height_;
  if (!same_geometry || (previous != nullptr && (previous->width != screen.width || previous->height != screen.height ||
                                                 previous->indices.size() < screen.indices.size()))) {
    previous = nullptr;
  }
  changed_.resize(source_height);
  for (std::size_t row = 0; row < source_height; ++row) {
    const std::size_t at = source_width * row;
    changed_[row] = previous == nullptr ||
                    std::memcmp(screen.indices.data() + at, previous->indices.data() + at, source_width) != 0;
  }
  if (!same_geometry) {
    columns_ = axis_taps(screen.width, width);
    rows_ = axis_taps(screen.height, height);
    width_ = width;
    height_ = height;
    source_width_ = screen.width;
    source_height_ = screen.height;
    row_a_.assign(static_cast<std::size_t>(width), 0);
    row_b_.assign(static_cast<std::size_t>(width), 0);
  }
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < 256; ++i) {
    colours[i] = 0xFF000000u | (std::uint32_t{rgb[i * 3]} << 16) | (std::uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];
  }
  // One screen row scaled across, into `row`.
  auto scale_row = [&](int source_row, std::vector<std::uint32_t>& row) {
    const hw::u8* source = screen.indices.data() + source_width * static_cast<std::size_t>(source_row);
    for (std::size_t x = 0; x < columns_.size(); ++x) {
      const Tap& t = columns_[x];
      const std::uint32_t a = colours[source[t.first]];
      row[x] = t.weight == 0 ? a : blend(a, colours[source[t.second]], t.weight);
    }
  };
  int cached_a = -1, cached_b = -1;  // the screen rows now in row_a_ and row_b_
  for (int y = 0; y < height; ++y) {
    const Tap& t = rows_[static_cast<std::size_t>(y)];
    if (!changed_[t.first] && !(t.weight != 0 && changed_[t.second])) continue;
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
