#include "authoring/quantise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

namespace authoring {
namespace {

constexpr std::size_t kFreeEntries = kLastFreeEntry - kFirstFreeEntry + 1;

struct Colour {
  float c[3];
};

float distance(const Colour& a, const Colour& b) {
  // Weighted towards green, as the eye is; keeps skin and sky smoother than plain RGB distance.
  const float dr = a.c[0] - b.c[0], dg = a.c[1] - b.c[1], db = a.c[2] - b.c[2];
  return 2.0f * dr * dr + 4.0f * dg * dg + 3.0f * db * db;
}

// One distinct 6-bit colour of the picture and how many pixels have it.
struct Bin {
  unsigned key;  // r << 12 | g << 6 | b, 6 bits each
  unsigned count;
  Colour colour() const {
    return {{static_cast<float>(key >> 12), static_cast<float>((key >> 6) & 63), static_cast<float>(key & 63)}};
  }
};

struct Box {
  std::size_t begin, end;  // range of bins
  double error;            // weighted squared distance from the box's mean
  int axis;                // axis of greatest spread
};

Box make_box(const std::vector<Bin>& bins, std::size_t begin, std::size_t end) {
  double sum[3] = {}, square[3] = {}, weight = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const Colour c = bins[i].colour();
    for (int k = 0; k < 3; ++k) {
      sum[k] += double{c.c[k]} * bins[i].count;
      square[k] += double{c.c[k]} * c.c[k] * bins[i].count;
    }
    weight += bins[i].count;
  }
  Box box{begin, end, 0.0, 0};
  double widest = -1;
  for (int k = 0; k < 3; ++k) {
    const double spread = square[k] - sum[k] * sum[k] / weight;
    box.error += spread;
    if (spread > widest) {
      widest = spread;
      box.axis = k;
    }
  }
  if (end - begin < 2) box.error = 0;
  return box;
}

int component(unsigned key, int axis) { return static_cast<int>((key >> (12 - 6 * axis)) & 63); }

std::vector<Colour> median_cut(std::vector<Bin> bins) {
  std::vector<Box> boxes{make_box(bins, 0, bins.size())};
  while (boxes.size() < kFreeEntries) {
    // Split the box that holds the most error, at the weighted median of its widest axis.
    const auto worst = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.error < b.error; });
    if (worst->error <= 0) break;
    const Box box = *worst;
    std::sort(bins.begin() + static_cast<std::ptrdiff_t>(box.begin), bins.begin() + static_cast<std::ptrdiff_t>(box.end),
              [axis = box.axis](const Bin& a, const Bin& b) {
                const int ca = component(a.key, axis), cb = component(b.key, axis);
                return ca != cb ? ca < cb : a.key < b.key;
              });
    double total = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) total += bins[i].count;
    double running = 0;
    std::size_t split = box.begin + 1;
    for (std::size_t i = box.begin; i < box.end - 1; ++i) {
      running += bins[i].count;
      split = i + 1;
      if (running >= total / 2) break;
    }
    *worst = make_box(bins, box.begin, split);
    boxes.push_back(make_box(bins, split, box.end));
  }
  std::vector<Colour> palette;
  for (const Box& box : boxes) {
    double sum[3] = {}, weight = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
      const Colour c = bins[i].colour();
      for (int k = 0; k < 3; ++k) sum[k] += double{c.c[k]} * bins[i].count;
      weight += bins[i].count;
    }
    palette.push_back({{static_cast<float>(sum[0] / weight), static_cast<float>(sum[1] / weight),
                        static_cast<float>(sum[2] / weight)}});
  }
  // K-means passes pull each entry to the centre of the colours that use it.
  for (int pass = 0; pass < 6; ++pass) {
    std::vector<double> sums(palette.size() * 3, 0.0), weights(palette.size(), 0.0);
    for (const Bin& bin : bins) {
      const Colour c = bin.colour();
      std::size_t best = 0;
      float best_distance = std::numeric_limits<float>::max();
      for (std::size_t p = 0; p < palette.size(); ++p) {
        const float d = distance(c, palette[p]);
        if (d < best_distance) {
          best_distance = d;
          best = p;
        }
      }
      for (int k = 0; k < 3; ++k) sums[best * 3 + static_cast<std::size_t>(k)] += double{c.c[k]} * bin.count;
      weights[best] += bin.count;
    }
    for (std::size_t p = 0; p < palette.size(); ++p) {
      if (weights[p] == 0) continue;
      for (int k = 0; k < 3; ++k) palette[p].c[k] = static_cast<float>(sums[p * 3 + static_cast<std::size_t>(k)] / weights[p]);
    }
  }
  for (Colour& c : palette) {
    for (float& v : c.c) v = std::clamp(std::round(v), 0.0f, 63.0f);
  }
  return palette;
}

}  // namespace

QuantisedPicture quantise_picture(const std::vector<unsigned char>& rgb, unsigned width, unsigned height) {
  QuantisedPicture out;
  const std::size_t pixel_count = std::size_t{width} * height;
  out.pixels.assign(pixel_count, static_cast<unsigned char>(kFirstFreeEntry));
  for (int k = 0; k < 3; ++k) out.palette[static_cast<std::size_t>(255 * 3 + k)] = 63;
  if (pixel_count == 0) return out;

  std::map<unsigned, unsigned> histogram;
  std::vector<unsigned> keys(pixel_count);
  for (std::size_t i = 0; i < pixel_count; ++i) {
    keys[i] = unsigned{six_bit(rgb[i * 3])} << 12 | unsigned{six_bit(rgb[i * 3 + 1])} << 6 | six_bit(rgb[i * 3 + 2]);
    ++histogram[keys[i]];
  }
  if (histogram.size() <= kFreeEntries) {
    // Few enough colours for one entry each: exact, nothing to dither.
    std::map<unsigned, unsigned char> entry;
    unsigned next = kFirstFreeEntry;
    for (const auto& [key, count] : histogram) {
      entry[key] = static_cast<unsigned char>(next);
      out.palette[next * 3] = static_cast<unsigned char>(key >> 12);
      out.palette[next * 3 + 1] = static_cast<unsigned char>((key >> 6) & 63);
      out.palette[next * 3 + 2] = static_cast<unsigned char>(key & 63);
      ++next;
    }
    for (std::size_t i = 0; i < pixel_count; ++i) out.pixels[i] = entry[keys[i]];
    return out;
  }

  std::vector<Bin> bins;
  bins.reserve(histogram.size());
  for (const auto& [key, count] : histogram) bins.push_back({key, count});
  const std::vector<Colour> palette = median_cut(std::move(bins));
  for (std::size_t p = 0; p < palette.size(); ++p) {
    for (int k = 0; k < 3; ++k) {
      out.palette[(kFirstFreeEntry + p) * 3 + static_cast<std::size_t>(k)] = static_cast<unsigned char>(palette[p].c[k]);
    }
  }

  // Floyd-Steinberg, serpentine, in the DAC's 6-bit scale. Errors are clamped so that a
  // colour outside the palette's reach cannot smear streaks across the picture.
  std::vector<Colour> error_here(width + 2, Colour{{0, 0, 0}}), error_next(width + 2, Colour{{0, 0, 0}});
  for (unsigned y = 0; y < height; ++y) {
    const bool leftwards = y % 2 == 1;
    for (unsigned step = 0; step < width; ++step) {
      const unsigned x = leftwards ? width - 1 - step : step;
      const std::size_t i = std::size_t{y} * width + x;
      Colour wanted;
      for (int k = 0; k < 3; ++k) {
        const float source = static_cast<float>(rgb[i * 3 + static_cast<std::size_t>(k)]) * 63.0f / 255.0f;
        wanted.c[k] = std::clamp(source + error_here[x + 1].c[k], -8.0f, 71.0f);
      }
      std::size_t best = 0;
      float best_distance = std::numeric_limits<float>::max();
      for (std::size_t p = 0; p < palette.size(); ++p) {
        const float d = distance(wanted, palette[p]);
        if (d < best_distance) {
          best_distance = d;
          best = p;
        }
      }
      out.pixels[i] = static_cast<unsigned char>(kFirstFreeEntry + best);
      const int ahead = leftwards ? -1 : 1;
      for (int k = 0; k < 3; ++k) {
        const float e = wanted.c[k] - palette[best].c[k];
        error_here[static_cast<std::size_t>(static_cast<int>(x) + 1 + ahead)].c[k] += e * 7.0f / 16.0f;
        error_next[static_cast<std::size_t>(static_cast<int>(x) + 1 - ahead)].c[k] += e * 3.0f / 16.0f;
        error_next[x + 1].c[k] += e * 5.0f / 16.0f;
        error_next[static_cast<std::size_t>(static_cast<int>(x) + 1 + ahead)].c[k] += e * 1.0f / 16.0f;
      }
    }
    std::swap(error_here, error_next);
    std::fill(error_next.begin(), error_next.end(), Colour{{0, 0, 0}});
  }
  return out;
}

}  // namespace authoring
