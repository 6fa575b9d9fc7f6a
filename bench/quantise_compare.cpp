// SPDX-License-Identifier: GPL-3.0-or-later
// How well the quantiser keeps a picture's colours: for each PNG and each count of free
// palette entries, the colour difference between source and screen (CIEDE2000, per pixel and
// over 4 x 4 blocks, which is what error diffusion aims at) and the time taken.
//   quantise_compare PICTURE.png...
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "authoring/png_reader.h"
#include "authoring/quantise.h"
#include "intro/colour_difference.h"

namespace {

using intro::delta_e_2000;
using intro::lab_of;

struct Score {
  double mean = 0, worst = 0, block_mean = 0, block_worst = 0, ms = 0;
};

Score score(const std::vector<unsigned char>& rgb, unsigned w, unsigned h, const authoring::QuantisedPicture& q) {
  // The screen: 6-bit DAC values as the display shows them.
  std::vector<double> shown(rgb.size()), source(rgb.size());
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
    for (std::size_t k = 0; k < 3; ++k) {
      shown[i * 3 + k] = q.palette[q.pixels[i] * 3u + k] / 63.0;
      source[i * 3 + k] = rgb[i * 3 + k] / 255.0;
    }
  }
  Score s;
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
    const double d = delta_e_2000(lab_of(source[i * 3], source[i * 3 + 1], source[i * 3 + 2]),
                                  lab_of(shown[i * 3], shown[i * 3 + 1], shown[i * 3 + 2]));
    s.mean += d;
    s.worst = std::max(s.worst, d);
  }
  s.mean /= double(w) * h;
  std::size_t blocks = 0;
  for (unsigned by = 0; by + 4 <= h; by += 4) {
    for (unsigned bx = 0; bx + 4 <= w; bx += 4) {
      double a[3] = {}, b[3] = {};
      for (unsigned y = by; y < by + 4; ++y) {
        for (unsigned x = bx; x < bx + 4; ++x) {
          for (std::size_t k = 0; k < 3; ++k) {
            a[k] += source[(std::size_t{y} * w + x) * 3 + k] / 16;
            b[k] += shown[(std::size_t{y} * w + x) * 3 + k] / 16;
          }
        }
      }
      const double d = delta_e_2000(lab_of(a[0], a[1], a[2]), lab_of(b[0], b[1], b[2]));
      s.block_mean += d;
      s.block_worst = std::max(s.block_worst, d);
      ++blocks;
    }
  }
  s.block_mean /= double(blocks);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  using Quantiser = std::function<authoring::QuantisedPicture(const std::vector<unsigned char>&, unsigned, unsigned,
                                                              const std::vector<unsigned char>&)>;
  const std::pair<const char*, Quantiser> quantisers[] = {{"libimagequant", authoring::quantise_picture}};
  std::printf("%-14s %6s  %-14s %8s %8s %9s %9s %9s\n", "picture", "colours", "quantiser", "mean dE", "worst dE",
              "4x4 mean", "4x4 worst", "time ms");
  for (int a = 1; a < argc; ++a) {
    std::string error;
    const auto png = authoring::read_png(argv[a], error);
    if (!png) {
      std::fprintf(stderr, "%s: %s\n", argv[a], error.c_str());
      return 1;
    }
    std::vector<unsigned char> rgb = png->rgb;
    if (png->indexed) {
      rgb.resize(png->indices.size() * 3);
      for (std::size_t i = 0; i < png->indices.size(); ++i) {
        for (std::size_t k = 0; k < 3; ++k) rgb[i * 3 + k] = png->palette[png->indices[i] * 3u + k];
      }
    }
    std::string name = argv[a];
    name = name.substr(name.find_last_of('/') + 1);
    for (const unsigned colours : {254u, 192u, 128u, 64u}) {
      const auto free = authoring::free_entries_without(1 + colours, 254);
      for (const auto& [label, quantise] : quantisers) {
        double best_ms = 1e9;
        authoring::QuantisedPicture q;
        for (int run = 0; run < 3; ++run) {
          // A changed first pixel each run, so that the quantiser's memory of its last picture
          // does not answer.
          rgb[0] = static_cast<unsigned char>(rgb[0] ^ 1);
          const auto start = std::chrono::steady_clock::now();
          q = quantise(rgb, png->width, png->height, free);
          best_ms = std::min(best_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        const Score s = score(rgb, png->width, png->height, q);
        std::printf("%-14s %6u  %-14s %8.2f %8.2f %9.2f %9.2f %9.1f\n", name.c_str(), colours, label, s.mean, s.worst,
                    s.block_mean, s.block_worst, best_ms);
      }
    }
  }
  return 0;
}
