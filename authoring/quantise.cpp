// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/quantise.h"

#include <libimagequant.h>
#include <omp.h>

#include <algorithm>
#include <map>

namespace authoring {
namespace {

// libimagequant's trade of time for quality, 1 (slowest, best) to 10; 4 is its default.
constexpr int kLibimagequantSpeed = 4;

unsigned six_bit_key(const unsigned char* rgb) {
  return unsigned{six_bit(rgb[0])} << 12 | unsigned{six_bit(rgb[1])} << 6 | six_bit(rgb[2]);
}

// Every pixel on the first free entry, entry 255 white, the rest black.
QuantisedPicture start_picture(unsigned width, unsigned height, const std::vector<unsigned char>& free) {
  QuantisedPicture out;
  out.pixels.assign(std::size_t{width} * height, free.front());
  for (std::size_t k = 0; k < 3; ++k) out.palette[255 * 3 + k] = 63;
  return out;
}

// A picture of no more colours (at the DAC's 6 bits) than free entries gets one entry for each,
// exactly, with nothing to dither. False, and `out` untouched, for a picture of more.
bool exact_colours(const std::vector<unsigned char>& rgb, const std::vector<unsigned char>& free, QuantisedPicture& out) {
  std::map<unsigned, unsigned char> entry;
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    if (entry.emplace(six_bit_key(&rgb[i * 3]), 0).second && entry.size() > free.size()) return false;
  }
  std::size_t next = 0;
  for (auto& [key, index] : entry) {
    index = free[next++];
    out.palette[index * 3u] = static_cast<unsigned char>(key >> 12);
    out.palette[index * 3u + 1] = static_cast<unsigned char>((key >> 6) & 63);
    out.palette[index * 3u + 2] = static_cast<unsigned char>(key & 63);
  }
  for (std::size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = entry[six_bit_key(&rgb[i * 3])];
  return true;
}

// libimagequant chooses the colours and spreads the pixels over them with its error diffusion.
QuantisedPicture quantise_with_library(const std::vector<unsigned char>& rgb, unsigned width, unsigned height,
                                       const std::vector<unsigned char>& free) {
  QuantisedPicture out = start_picture(width, height, free);
  if (out.pixels.empty() || exact_colours(rgb, free, out)) return out;
  // Debian's libimagequant spreads its work over every core through OpenMP. On a machine
  // busy with other work that made a quantisation take a second instead of 0.17 s (the
  // threads wait on each other); on an idle one all cores save a fifth. One thread keeps a
  // rebuild under play --watch well inside half a second either way.
  omp_set_num_threads(1);
  liq_attr* attr = liq_attr_create();
  liq_set_max_colors(attr, static_cast<int>(free.size()));
  liq_set_speed(attr, kLibimagequantSpeed);
  std::vector<unsigned char> rgba(out.pixels.size() * 4);
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    std::copy_n(&rgb[i * 3], 3, &rgba[i * 4]);
    rgba[i * 4 + 3] = 255;
  }
  liq_image* image = liq_image_create_rgba(attr, rgba.data(), static_cast<int>(width), static_cast<int>(height), 0);
  liq_result* result = nullptr;
  std::vector<unsigned char> indices(out.pixels.size());
  if (image != nullptr && liq_image_quantize(image, attr, &result) == LIQ_OK) {
    liq_set_dithering_level(result, 1.0f);
    liq_write_remapped_image(result, image, indices.data(), indices.size());
    const liq_palette* palette = liq_get_palette(result);
    for (unsigned p = 0; p < palette->count; ++p) {
      const liq_color& c = palette->entries[p];
      const std::size_t at = free[p] * 3u;
      out.palette[at] = six_bit(c.r);
      out.palette[at + 1] = six_bit(c.g);
      out.palette[at + 2] = six_bit(c.b);
    }
    for (std::size_t i = 0; i < indices.size(); ++i) out.pixels[i] = free[indices[i]];
    liq_result_destroy(result);
  }
  if (image != nullptr) liq_image_destroy(image);
  liq_attr_destroy(attr);
  return out;
}

}  // namespace

std::vector<unsigned char> free_entries_without(unsigned first, unsigned last) {
  std::vector<unsigned char> free;
  for (unsigned e = kFirstFreeEntry; e <= kLastFreeEntry; ++e) {
    if (e < first || e > last) free.push_back(static_cast<unsigned char>(e));
  }
  return free;
}

std::vector<unsigned char> all_free_entries() { return free_entries_without(1, 0); }

std::vector<unsigned char> free_entries_outside(const std::array<bool, 256>& kept) {
  std::vector<unsigned char> free;
  for (unsigned e = kFirstFreeEntry; e <= kLastFreeEntry; ++e) {
    if (!kept[e]) free.push_back(static_cast<unsigned char>(e));
  }
  return free;
}

QuantisedPicture quantise_picture(const std::vector<unsigned char>& rgb, unsigned width, unsigned height,
                                  const std::vector<unsigned char>& free) {
  // play --watch builds a show again on every save, mostly with the same picture: the last
  // answer is kept, so that only a changed picture costs a quantisation.
  static std::vector<unsigned char> last_rgb, last_free;
  static unsigned last_width = 0;
  static QuantisedPicture last;
  if (last_width == width && last_rgb == rgb && last_free == free) return last;
  last = quantise_with_library(rgb, width, height, free);
  last_rgb = rgb;
  last_free = free;
  last_width = width;
  return last;
}

}  // namespace authoring
