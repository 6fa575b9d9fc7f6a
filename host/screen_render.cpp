// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/screen_render.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define RETRACE_X86 1
#include <immintrin.h>
#endif

namespace host {

std::array<hw::u8, 768> dac_to_rgb(const std::array<hw::u8, 768>& dac) {
  std::array<hw::u8, 768> rgb{};
  for (std::size_t i = 0; i < 768; ++i) rgb[i] = hw::dac_component_8bit(dac[i]);
  return rgb;
}

std::array<std::uint32_t, 256> argb_pixels(const std::array<hw::u8, 768>& rgb) {
  std::array<std::uint32_t, 256> pixels{};
  for (std::size_t i = 0; i < 256; ++i) {
    pixels[i] = 0xFF000000u | (std::uint32_t{rgb[i * 3]} << 16) | (std::uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];
  }
  return pixels;
}

namespace {

// Every kernel blends a channel as (a * (256 - weight) + b * weight) >> 8. With 8-bit
// channels and weights up to 256 the sum stays below 65,536, so 16-bit lanes give exactly
// what 32-bit arithmetic gives.

// Two colour channels per 32-bit lane pair, so one multiply blends red and blue together.
inline std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  const std::uint32_t keep = 256 - weight;
  const std::uint32_t rb = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
  const std::uint32_t g = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
  return 0xFF000000u | rb | g;
}

struct Columns {
  const std::int32_t* first;
  const std::int32_t* second;
  const std::uint32_t* weight;  // the weight in each byte
  int count;
};

void across_plain(const std::uint32_t* source, const Columns& c, std::uint32_t* out) {
  for (int x = 0; x < c.count; ++x) out[x] = blend(source[c.first[x]], source[c.second[x]], c.weight[x] & 0xFF);
}

void rows_plain(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t weight, std::uint32_t* out, int width) {
  for (int x = 0; x < width; ++x) out[x] = blend(a[x], b[x], weight);
}

// Whole-number scales across: each screen pixel `multiple` times. Every kernel may write up to
// eight pixels past the row's end (the rows have that room).
// The colours are looked up on the way.
void replicate_plain(const hw::u8* source, const std::uint32_t* colours, int source_width, int multiple,
                     std::uint32_t* out) {
  for (int x = 0; x < source_width; ++x) {
    for (int k = 0; k < multiple; ++k) out[x * multiple + k] = colours[source[x]];
  }
}

#ifdef RETRACE_X86

// One store of four copies for each pixel; the next pixel's store overwrites what is too many.
void replicate_sse2(const hw::u8* source, const std::uint32_t* colours, int source_width, int multiple,
                    std::uint32_t* out) {
  for (int x = 0; x < source_width; ++x) {
    const __m128i v = _mm_set1_epi32(static_cast<int>(colours[source[x]]));
    std::uint32_t* at = out + x * multiple;
    for (int k = 0; k < multiple; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(at + k), v);
  }
}

__attribute__((target("avx2"))) void replicate_avx2(const hw::u8* source, const std::uint32_t* colours,
                                                    int source_width, int multiple, std::uint32_t* out) {
  for (int x = 0; x < source_width; ++x) {
    const __m256i v = _mm256_set1_epi32(static_cast<int>(colours[source[x]]));
    std::uint32_t* at = out + x * multiple;
    for (int k = 0; k < multiple; k += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + k), v);
  }
}

// Four pixels: a and b blended by the per-pixel weights in `weight` (each in all four bytes).
inline __m128i blend4(__m128i a, __m128i b, __m128i weight) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(256);
  const __m128i w_lo = _mm_unpacklo_epi8(weight, zero), w_hi = _mm_unpackhi_epi8(weight, zero);
  const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_sub_epi16(full, w_lo)),
                                                  _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), w_lo)),
                                    8);
  const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_sub_epi16(full, w_hi)),
                                                  _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), w_hi)),
                                    8);
  return _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

void across_sse2(const std::uint32_t* source, const Columns& c, std::uint32_t* out) {
  int x = 0;
  for (; x + 4 <= c.count; x += 4) {
    const std::int32_t* f = c.first + x;
    const std::int32_t* s = c.second + x;
    const __m128i a = _mm_set_epi32(static_cast<int>(source[f[3]]), static_cast<int>(source[f[2]]),
                                    static_cast<int>(source[f[1]]), static_cast<int>(source[f[0]]));
    const __m128i b = _mm_set_epi32(static_cast<int>(source[s[3]]), static_cast<int>(source[s[2]]),
                                    static_cast<int>(source[s[1]]), static_cast<int>(source[s[0]]));
    const __m128i weight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.weight + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), blend4(a, b, weight));
  }
  for (; x < c.count; ++x) out[x] = blend(source[c.first[x]], source[c.second[x]], c.weight[x] & 0xFF);
}

void rows_sse2(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t weight, std::uint32_t* out, int width) {
  const __m128i w = _mm_set1_epi32(static_cast<int>(weight * 0x01010101u));
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), blend4(va, vb, w));
  }
  for (; x < width; ++x) out[x] = blend(a[x], b[x], weight);
}

// The same with eight pixels. Unpacking and packing both work within each 128-bit half, so
// the pixels come out where they went in.
__attribute__((target("avx2"))) inline __m256i blend8(__m256i a, __m256i b, __m256i weight) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i full = _mm256_set1_epi16(256);
  const __m256i w_lo = _mm256_unpacklo_epi8(weight, zero), w_hi = _mm256_unpackhi_epi8(weight, zero);
  const __m256i lo = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_sub_epi16(full, w_lo)),
                       _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), w_lo)),
      8);
  const __m256i hi = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_sub_epi16(full, w_hi)),
                       _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), w_hi)),
      8);
  return _mm256_or_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

__attribute__((target("avx2"))) void across_avx2(const std::uint32_t* source, const Columns& c, std::uint32_t* out) {
  const int* table = reinterpret_cast<const int*>(source);
  int x = 0;
  for (; x + 8 <= c.count; x += 8) {
    const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.first + x));
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.second + x));
    const __m256i weight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.weight + x));
    const __m256i a = _mm256_i32gather_epi32(table, f, 4);
    const __m256i b = _mm256_i32gather_epi32(table, s, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), blend8(a, b, weight));
  }
  for (; x < c.count; ++x) out[x] = blend(source[c.first[x]], source[c.second[x]], c.weight[x] & 0xFF);
}

__attribute__((target("avx2"))) void rows_avx2(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t weight,
                                               std::uint32_t* out, int width) {
  const __m256i w = _mm256_set1_epi32(static_cast<int>(weight * 0x01010101u));
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), blend8(va, vb, w));
  }
  for (; x < width; ++x) out[x] = blend(a[x], b[x], weight);
}

#endif  // RETRACE_X86

}  // namespace

bool SharpScaler::supported(Kernel kernel) {
  switch (kernel) {
    case Kernel::plain:
      return true;
#ifdef RETRACE_X86
    case Kernel::sse2:
      return true;
    case Kernel::avx2:
      return __builtin_cpu_supports("avx2") != 0;
#endif
    default:
      return false;
  }
}

SharpScaler::Kernel SharpScaler::best_kernel() {
  static const Kernel best = supported(Kernel::avx2) ? Kernel::avx2
                             : supported(Kernel::sse2) ? Kernel::sse2
                                                       : Kernel::plain;
  return best;
}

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

void SharpScaler::scale_across(const hw::u8* source, std::uint32_t* row, int first, int end) {
  if (column_multiple_ != 0) {
    // The screen pixels behind output columns [first, end), each written `multiple` times.
    const int m = column_multiple_;
    const int from = first / m;
    const int count = std::min((end + m - 1) / m, source_width_) - from;
    switch (kernel_) {
#ifdef RETRACE_X86
      case Kernel::avx2:
        replicate_avx2(source + from, colours_.data(), count, m, row + from * m);
        return;
      case Kernel::sse2:
        replicate_sse2(source + from, colours_.data(), count, m, row + from * m);
        return;
#endif
      default:
        replicate_plain(source + from, colours_.data(), count, m, row + from * m);
        return;
    }
  }
  // Colours for the screen columns those output columns blend, then the blends.
  const int from = column_first_[static_cast<std::size_t>(first)];
  const int to = column_second_[static_cast<std::size_t>(end - 1)];
  for (int x = from; x <= to; ++x) source_row_[static_cast<std::size_t>(x)] = colours_[source[x]];
  const auto at = static_cast<std::size_t>(first);
  const Columns columns{column_first_.data() + at, column_second_.data() + at, column_weight_.data() + at, end - first};
  switch (kernel_) {
#ifdef RETRACE_X86
    case Kernel::avx2:
      across_avx2(source_row_.data(), columns, row + first);
      return;
    case Kernel::sse2:
      across_sse2(source_row_.data(), columns, row + first);
      return;
#endif
    default:
      across_plain(source_row_.data(), columns, row + first);
      return;
  }
}

void SharpScaler::note_drawn(int y, int left, int right) {
  const long pixels = right - left;
  if (!drawn_.empty() && drawn_.back().bottom == y) {
    Area& last = drawn_.back();
    const int joined_left = std::min(last.left, left), joined_right = std::max(last.right, right);
    const long joined = long{joined_right - joined_left} * (y + 1 - last.top);
    // Joined when at most a fifth of the rectangle would be sent without being drawn.
    if ((joined - last_area_pixels_ - pixels) * 5 <= joined) {
      last.left = joined_left;
      last.right = joined_right;
      last.bottom = y + 1;
      last_area_pixels_ += pixels;
      return;
    }
  }
  drawn_.push_back({left, right, y, y + 1});
  last_area_pixels_ = pixels;
}

void SharpScaler::scale(const hw::ScreenImage& screen, const std::array<hw::u8, 768>& rgb, int width, int height,
                        std::uint32_t* out, int out_pitch_pixels, const hw::RowSet* changed) {
  drawn_.clear();
  const std::size_t source_width = screen.width > 0 ? static_cast<std::size_t>(screen.width) : 0;
  const std::size_t source_height = screen.height > 0 ? static_cast<std::size_t>(screen.height) : 0;
  if (width <= 0 || height <= 0 || source_width == 0 || source_height == 0 ||
      screen.indices.size() < source_width * source_height) {
    return;
  }
  // A row set speaks of the picture's scan lines; any other screen height is drawn whole.
  if (source_height != static_cast<std::size_t>(hw::kScreenImageHeight)) changed = nullptr;
  if (width != width_ || height != height_ || screen.width != source_width_ || screen.height != source_height_) {
    changed = nullptr;
    lay_out(screen.width, screen.height, width, height);
  }
  look_up_colours(rgb);
  same_as_.assign(source_height, -1);
  ScaledRow in_a, in_b;  // what row_a_ and row_b_ hold
  for (int y = 0; y < height; ++y) {
    const Tap& t = rows_[static_cast<std::size_t>(y)];
    int left = 0, right = width;
    if (changed != nullptr && !changed_columns(t, *changed, screen.width, left, right)) continue;
    note_drawn(y, left, right);
    draw_row(screen, t, left, right, out + std::ptrdiff_t{out_pitch_pixels} * y + left, in_a, in_b);
  }
}

void SharpScaler::lay_out(int screen_width, int screen_height, int width, int height) {
  const std::vector<Tap> columns = axis_taps(screen_width, width);
  rows_ = axis_taps(screen_height, height);
  column_first_.resize(columns.size());
  column_second_.resize(columns.size());
  column_weight_.resize(columns.size());
  for (std::size_t x = 0; x < columns.size(); ++x) {
    column_first_[x] = columns[x].first;
    column_second_[x] = columns[x].second;
    column_weight_[x] = std::uint32_t{columns[x].weight} * 0x01010101u;
  }
  find_reach(columns, screen_width, width);
  // A whole multiple across needs no blending: each pixel is copied.
  column_multiple_ = width % screen_width == 0 ? width / screen_width : 0;
  width_ = width;
  height_ = height;
  source_width_ = screen_width;
  source_height_ = screen_height;
  source_row_.assign(static_cast<std::size_t>(screen_width), 0);
  row_a_.assign(static_cast<std::size_t>(width) + kRowSlack, 0);
  row_b_.assign(static_cast<std::size_t>(width) + kRowSlack, 0);
}

// The screen columns each output pixel shows only move right with x, so the output pixels
// showing any of screen columns [a, b) are [reach_first_[a], reach_end_[b - 1]).
void SharpScaler::find_reach(const std::vector<Tap>& columns, int screen_width, int width) {
  reach_first_.resize(static_cast<std::size_t>(screen_width));
  reach_end_.resize(static_cast<std::size_t>(screen_width));
  auto last_shown = [&](int x) {
    const Tap& t = columns[static_cast<std::size_t>(x)];
    return t.weight != 0 ? int{t.second} : int{t.first};
  };
  for (int s = 0, x = 0; s < screen_width; ++s) {
    while (x < width && last_shown(x) < s) ++x;
    reach_first_[static_cast<std::size_t>(s)] = x;
  }
  for (int s = 0, x = 0; s < screen_width; ++s) {
    while (x < width && columns[static_cast<std::size_t>(x)].first <= s) ++x;
    reach_end_[static_cast<std::size_t>(s)] = x;
  }
}

void SharpScaler::look_up_colours(const std::array<hw::u8, 768>& rgb) { colours_ = argb_pixels(rgb); }

// Mode 13h shows each pixel row on two scan lines. A screen row that equals the one above it
// stands for it (`same_as_` holds the first of such a run), so it is scaled across once and
// a blend of the two is a copy: blending a colour with itself gives the colour exactly.
int SharpScaler::representative(const hw::ScreenImage& screen, int row) {
  if (same_as_[static_cast<std::size_t>(row)] >= 0) return same_as_[static_cast<std::size_t>(row)];
  const std::size_t width = static_cast<std::size_t>(screen.width);
  int first = row;
  while (first > 0 && same_as_[static_cast<std::size_t>(first)] < 0 &&
         std::memcmp(screen_row(screen, first), screen_row(screen, first - 1), width) == 0) {
    --first;
  }
  if (same_as_[static_cast<std::size_t>(first)] >= 0) first = same_as_[static_cast<std::size_t>(first)];
  for (int r = row; r >= first && same_as_[static_cast<std::size_t>(r)] < 0; --r) same_as_[static_cast<std::size_t>(r)] = first;
  return first;
}

// The output columns [left, right) that show the changed dots of the screen rows an output
// row samples; false when there are none.
bool SharpScaler::changed_columns(const Tap& t, const hw::RowSet& changed, int screen_width, int& left,
                                  int& right) const {
  int first = screen_width, end = 0;
  for (const int row : {int{t.first}, t.weight != 0 ? int{t.second} : -1}) {
    if (row < 0 || !changed.contains(row)) continue;
    const hw::RowSet::Columns c = changed.columns(row);
    first = std::min(first, c.first);
    end = std::max(end, std::min(c.end, screen_width));
  }
  if (first >= end) return false;
  left = reach_first_[static_cast<std::size_t>(first)];
  right = reach_end_[static_cast<std::size_t>(end - 1)];
  return left < right;
}

// Output columns [left, right) of the output row that samples `tap`, into `line`: a copy of
// one screen row scaled across, or a blend of two. row_a_ and row_b_ keep the rows scaled
// across last (`in_a`, `in_b` say which), so that the output rows sampling the same screen
// rows scale them across once.
void SharpScaler::draw_row(const hw::ScreenImage& screen, Tap tap, int left, int right, std::uint32_t* line,
                           ScaledRow& in_a, ScaledRow& in_b) {
  tap.first = static_cast<std::uint16_t>(representative(screen, tap.first));
  if (tap.weight != 0) {
    tap.second = static_cast<std::uint16_t>(representative(screen, tap.second));
    if (tap.second == tap.first) tap.weight = 0;
  }
  if (!in_a.holds(tap.first, left, right)) {
    if (in_b.holds(tap.first, left, right)) {
      row_a_.swap(row_b_);
      std::swap(in_a, in_b);
    } else {
      scale_across(screen_row(screen, tap.first), row_a_.data(), left, right);
      in_a = {tap.first, left, right};
    }
  }
  const int count = right - left;
  if (tap.weight == 0) {
    std::memcpy(line, row_a_.data() + left, static_cast<std::size_t>(count) * 4);
    return;
  }
  if (!in_b.holds(tap.second, left, right)) {
    scale_across(screen_row(screen, tap.second), row_b_.data(), left, right);
    in_b = {tap.second, left, right};
  }
  const std::uint32_t* a = row_a_.data() + left;
  const std::uint32_t* b = row_b_.data() + left;
  switch (kernel_) {
#ifdef RETRACE_X86
    case Kernel::avx2:
      rows_avx2(a, b, tap.weight, line, count);
      return;
    case Kernel::sse2:
      rows_sse2(a, b, tap.weight, line, count);
      return;
#endif
    default:
      rows_plain(a, b, tap.weight, line, count);
      return;
  }
}

}  // namespace host
