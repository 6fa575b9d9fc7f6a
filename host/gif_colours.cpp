// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/gif_colours.h"

#include <libimagequant.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace host {

namespace {

int power_of_two_holding(int colours) {
  int size = 2;
  while (size < colours) size *= 2;
  return size;
}

// How far (3 dr² + 4 dg² + 2 db², 8-bit values) a frame's pixels may be on average from the
// table the frames before them chose, for the table to be kept: about 4 steps of 255 in each
// of red, green and blue.
constexpr double kKeptDistance = 144;

hw::u32 packed(const std::array<hw::u8, 768>& rgb, std::size_t entry) {
  return (hw::u32{rgb[entry * 3]} << 16) | (hw::u32{rgb[entry * 3 + 1]} << 8) | rgb[entry * 3 + 2];
}

struct LiqAttr {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct LiqHistogram {
  void operator()(liq_histogram* p) const { liq_histogram_destroy(p); }
};
struct LiqResult {
  void operator()(liq_result* p) const { liq_result_destroy(p); }
};

}  // namespace

GifColours::GifColours(int most) : most_(std::clamp(most, 2, kGifMostColours)), table_size_(power_of_two_holding(most_)) {}

// Maps each colour to the nearest of the table's (green counting most, as the eye sees it) and
// gives the mean distance over the pixels.
hw::u32 GifColours::table_colour(int entry) const { return packed(table_rgb_, std::size_t(entry)); }

double GifColours::mean_distance(const std::vector<hw::u32>& colours, const std::vector<std::size_t>& pixels,
                                 std::vector<hw::u8>& entry_of_colour) const {
  double total = 0, count = 0;
  for (std::size_t c = 0; c < colours.size(); ++c) {
    long best = std::numeric_limits<long>::max();
    for (int p = 0; p < table_colours_; ++p) {
      const long r = long(colours[c] >> 16) - table_rgb_[std::size_t(p) * 3];
      const long g = long((colours[c] >> 8) & 0xFF) - table_rgb_[std::size_t(p) * 3 + 1];
      const long b = long(colours[c] & 0xFF) - table_rgb_[std::size_t(p) * 3 + 2];
      const long distance = 3 * r * r + 4 * g * g + 2 * b * b;
      if (distance < best) {
        best = distance;
        entry_of_colour[c] = hw::u8(p);
      }
    }
    total += double(best) * double(pixels[c]);
    count += double(pixels[c]);
  }
  return count > 0 ? total / count : 0;
}

bool GifColours::reduce(hw::ScreenImage& screen, const std::array<hw::u8, 768>& dac_rgb, std::array<hw::u8, 768>& rgb) {
  std::array<std::size_t, 256> counts{};
  for (const hw::u8 entry : screen.indices) ++counts[entry];
  std::array<bool, 256> shown{};
  for (std::size_t entry = 0; entry < 256; ++entry) shown[entry] = counts[entry] != 0;
  if (!have_table_ || dac_rgb != dac_rgb_ || shown != shown_) {
    if (!choose_table(counts, dac_rgb)) return false;
    dac_rgb_ = dac_rgb;
    shown_ = shown;
    have_table_ = true;
  }
  for (hw::u8& entry : screen.indices) entry = entry_of_[entry];
  rgb = table_rgb_;
  return true;
}

bool GifColours::choose_table(const std::array<std::size_t, 256>& counts, const std::array<hw::u8, 768>& dac_rgb) {
  // The DAC's distinct colours (several entries may hold one), the pixels showing each, and
  // how many of them are shown. The colours not shown yet are kept in view: a show's later
  // frames bring them in, and a table that already holds them serves those frames too.
  std::vector<hw::u32> colours;
  std::vector<std::size_t> pixels;
  std::array<std::size_t, 256> colour_of{};
  for (std::size_t entry = 0; entry < 256; ++entry) {
    const hw::u32 colour = packed(dac_rgb, entry);
    const auto at = std::find(colours.begin(), colours.end(), colour);
    colour_of[entry] = std::size_t(at - colours.begin());
    if (at == colours.end()) {
      colours.push_back(colour);
      pixels.push_back(0);
    }
    pixels[colour_of[entry]] += counts[entry];
  }
  const auto shown = std::size_t(std::count_if(pixels.begin(), pixels.end(), [](std::size_t n) { return n != 0; }));

  std::vector<hw::u8> entry_of_colour(colours.size());
  const bool exactly = shown <= std::size_t(most_);
  if (colours.size() <= std::size_t(most_)) {
    exact_table(colours, entry_of_colour);
  } else if (!(have_table_ && mean_distance(colours, pixels, entry_of_colour) <=
                                  (exactly ? 0 : std::max(kKeptDistance, 2 * chosen_distance_)))) {
    // Otherwise the table is kept: what stands still keeps its colours, and a changed entry
    // takes the nearest of them.
    if (!quantised_table(colours, pixels, exactly)) return false;
    chosen_distance_ = mean_distance(colours, pixels, entry_of_colour);
  }
  for (std::size_t entry = 0; entry < 256; ++entry) entry_of_[entry] = entry_of_colour[colour_of[entry]];
  return true;
}

// Every colour of the DAC exactly. Colours the table holds keep their entries, so that the
// GIF's global table goes on serving the frames; the others take entries no colour holds now.
void GifColours::exact_table(const std::vector<hw::u32>& colours, std::vector<hw::u8>& entry_of_colour) {
  std::array<bool, 256> taken{};
  std::vector<bool> placed(colours.size());
  for (std::size_t c = 0; c < colours.size() && have_table_; ++c) {
    for (int p = 0; p < table_colours_; ++p) {
      if (!taken[std::size_t(p)] && table_colour(p) == colours[c]) {
        taken[std::size_t(p)] = placed[c] = true;
        entry_of_colour[c] = hw::u8(p);
        break;
      }
    }
  }
  int free_entry = 0;
  for (std::size_t c = 0; c < colours.size(); ++c) {
    if (placed[c]) continue;
    while (taken[std::size_t(free_entry)]) ++free_entry;  // there is room: colours.size() <= most_
    taken[std::size_t(free_entry)] = true;
    entry_of_colour[c] = hw::u8(free_entry);
    table_rgb_[std::size_t(free_entry) * 3] = hw::u8(colours[c] >> 16);
    table_rgb_[std::size_t(free_entry) * 3 + 1] = hw::u8(colours[c] >> 8);
    table_rgb_[std::size_t(free_entry) * 3 + 2] = hw::u8(colours[c]);
    table_colours_ = std::max(table_colours_, free_entry + 1);
  }
}

// `most_` colours chosen by libimagequant for the pixels shown, each colour not shown counting
// as half the pixels of an average colour, so that a colour the next frames bring in finds
// one near it. With `keep_shown`, the colours shown are among them exactly.
bool GifColours::quantised_table(const std::vector<hw::u32>& colours, const std::vector<std::size_t>& pixels,
                                 bool keep_shown) {
  std::unique_ptr<liq_attr, LiqAttr> attr(liq_attr_create());
  if (!attr || liq_set_max_colors(attr.get(), most_) != LIQ_OK) return false;
  std::unique_ptr<liq_histogram, LiqHistogram> histogram(liq_histogram_create(attr.get()));
  if (!histogram) return false;
  std::size_t total = 0;
  for (const std::size_t n : pixels) total += n;
  const std::size_t unshown_weight = total / colours.size() / 2;
  std::vector<liq_histogram_entry> entries(colours.size());
  for (std::size_t c = 0; c < colours.size(); ++c) {
    entries[c].color = {hw::u8(colours[c] >> 16), hw::u8(colours[c] >> 8), hw::u8(colours[c]), 255};
    const std::size_t weight = pixels[c] != 0 ? pixels[c] : unshown_weight;
    entries[c].count = unsigned(std::clamp<std::size_t>(weight, 1, std::numeric_limits<unsigned>::max()));
    if (keep_shown && pixels[c] != 0 && liq_histogram_add_fixed_color(histogram.get(), entries[c].color, 0) != LIQ_OK) {
      return false;
    }
  }
  liq_result* quantised = nullptr;
  if (liq_histogram_add_colors(histogram.get(), attr.get(), entries.data(), int(entries.size()), 0) != LIQ_OK ||
      liq_histogram_quantize(histogram.get(), attr.get(), &quantised) != LIQ_OK) {
    return false;
  }
  std::unique_ptr<liq_result, LiqResult> result(quantised);
  const liq_palette* palette = liq_get_palette(result.get());
  if (palette == nullptr || palette->count == 0) return false;
  table_rgb_.fill(0);
  table_colours_ = int(std::min(palette->count, unsigned(table_size_)));
  for (int p = 0; p < table_colours_; ++p) {
    table_rgb_[std::size_t(p) * 3] = palette->entries[p].r;
    table_rgb_[std::size_t(p) * 3 + 1] = palette->entries[p].g;
    table_rgb_[std::size_t(p) * 3 + 2] = palette->entries[p].b;
  }
  return true;
}

}  // namespace host
