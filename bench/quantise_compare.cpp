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

namespace {

struct Lab {
  double l, a, b;
};

double linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// sRGB (0..1 each) to CIE L*a*b* under D65.
Lab lab_of(double r, double g, double b) {
  r = linear(r), g = linear(g), b = linear(b);
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIEDE2000 (Sharma, Wu and Dalal's formulation), kL = kC = kH = 1.
double delta_e_2000(const Lab& p, const Lab& q) {
  constexpr double pi = 3.14159265358979323846;
  const auto deg = [](double r) { return r * 180 / pi; };
  const auto rad = [](double d) { return d * pi / 180; };
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b), cm = (c1 + c2) / 2;
  const double g = 0.5 * (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double c1p = std::hypot(a1, p.b), c2p = std::hypot(a2, q.b);
  const auto hue = [&](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = deg(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dl = q.l - p.l, dc = c2p - c1p;
  double dh = 0;
  if (c1p * c2p != 0) dh = std::abs(h2 - h1) <= 180 ? h2 - h1 : (h2 - h1 > 180 ? h2 - h1 - 360 : h2 - h1 + 360);
  const double dhh = 2 * std::sqrt(c1p * c2p) * std::sin(rad(dh / 2));
  const double lm = (p.l + q.l) / 2, cmp = (c1p + c2p) / 2;
  double hm = h1 + h2;
  if (c1p * c2p != 0) hm = std::abs(h1 - h2) <= 180 ? (h1 + h2) / 2 : (h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2);
  const double t = 1 - 0.17 * std::cos(rad(hm - 30)) + 0.24 * std::cos(rad(2 * hm)) + 0.32 * std::cos(rad(3 * hm + 6)) -
                   0.20 * std::cos(rad(4 * hm - 63));
  const double dtheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
  const double rc = 2 * std::sqrt(std::pow(cmp, 7) / (std::pow(cmp, 7) + std::pow(25.0, 7)));
  const double sl = 1 + 0.015 * std::pow(lm - 50, 2) / std::sqrt(20 + std::pow(lm - 50, 2));
  const double sc = 1 + 0.045 * cmp, sh = 1 + 0.015 * cmp * t;
  const double rt = -std::sin(rad(2 * dtheta)) * rc;
  return std::sqrt(std::pow(dl / sl, 2) + std::pow(dc / sc, 2) + std::pow(dhh / sh, 2) + rt * (dc / sc) * (dhh / sh));
}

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
