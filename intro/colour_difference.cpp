// SPDX-License-Identifier: GPL-3.0-or-later
#include "intro/colour_difference.h"

#include <cmath>

namespace intro {
namespace {

// Turns gamma-encoded RGB into linear light, then into white-relative XYZ and L*a*b*, and reduces
// two such points to one perceptual distance. DAC triples join the same path once divided by 63.
// Nothing is stored between calls.
double linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

}  // namespace

Lab lab_of(double r, double g, double b) {
  r = linear(r), g = linear(g), b = linear(b);
  // Each row is divided by its D65 white value (1 for y), so full white gives about 1, 1, 1 and
  // lands at l 100, a and b near 0.
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  // The straight segment replaces the cube root near zero, where its slope is unbounded; f(0) is
  // 16/116, so black gets l exactly 0.
  const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// Sharma, Wu and Dalal's formulation of CIEDE2000.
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
  // Takes the short way round the hue circle: from 350 to 10 the raw -340 becomes 20. A grey has
  // no hue, so dh stays 0.
  if (c1p * c2p != 0) dh = std::abs(h2 - h1) <= 180 ? h2 - h1 : (h2 - h1 > 180 ? h2 - h1 - 360 : h2 - h1 + 360);
  const double dhh = 2 * std::sqrt(c1p * c2p) * std::sin(rad(dh / 2));
  const double lm = (p.l + q.l) / 2, cmp = (c1p + c2p) / 2;
  double hm = h1 + h2;
  // The mean hue must wrap too: 350 and 10 average to 0, not 180. With a grey, whose hue is 0, the
  // sum is simply the other colour's hue.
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

Lab lab_of_dac(const hw::u8* rgb) { return lab_of(rgb[0] / 63.0, rgb[1] / 63.0, rgb[2] / 63.0); }

}  // namespace intro
