// SPDX-License-Identifier: GPL-3.0-or-later
// Truecolor pictures into the picture block's palette.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "authoring/quantise.h"

namespace {

using authoring::QuantisedPicture;
using authoring::six_bit;

constexpr unsigned kW = 320, kH = 200;

struct TruecolorCase {
  const char* name;
  std::function<void(unsigned x, unsigned y, unsigned char* rgb)> pixel;
  bool exact;  // few enough colours that every pixel keeps its colour
};

void PrintTo(const TruecolorCase& c, std::ostream* out) { *out << c.name; }

class Quantise : public ::testing::TestWithParam<TruecolorCase> {
 protected:
  void check_quantised(const std::vector<unsigned char>& rgb, const QuantisedPicture& q,
                       const std::vector<unsigned char>& free);
};

// Every case runs with all of 1..254 free and with 150..254 reserved for the show's slots.
TEST_P(Quantise, KeepsBlackAndWhiteAndNeverUsesEntryZeroOrAReservedOne) {
  std::vector<unsigned char> rgb(kW * kH * 3);
  for (unsigned y = 0; y < kH; ++y) {
    for (unsigned x = 0; x < kW; ++x) GetParam().pixel(x, y, &rgb[(y * kW + x) * 3]);
  }
  for (const auto& free : {authoring::all_free_entries(), authoring::free_entries_without(150, 254)}) {
    SCOPED_TRACE(free.size());
    check_quantised(rgb, authoring::quantise_picture(rgb, kW, kH, free), free);
  }
}

void Quantise::check_quantised(const std::vector<unsigned char>& rgb, const QuantisedPicture& q,
                               const std::vector<unsigned char>& free) {
  const bool all_free = free.size() == 254;
  ASSERT_EQ(q.pixels.size(), kW * kH);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(q.palette[static_cast<std::size_t>(k)], 0);
    EXPECT_EQ(q.palette[static_cast<std::size_t>(765 + k)], 63);
  }
  EXPECT_TRUE(std::all_of(q.palette.begin(), q.palette.end(), [](unsigned char v) { return v <= 63; }));
  const std::set<unsigned char> usable(free.begin(), free.end());
  std::set<unsigned char> used(q.pixels.begin(), q.pixels.end());
  EXPECT_TRUE(std::includes(usable.begin(), usable.end(), used.begin(), used.end()));
  EXPECT_EQ(used.count(0), 0u);
  EXPECT_EQ(used.count(255), 0u);
  // With fewer free entries than colours a picture cannot keep every colour exactly.
  const bool exact = GetParam().exact && (all_free || std::string(GetParam().name) == "all_black");

  // What the screen shows, compared with the source: per pixel when exact, else as the
  // average over 8 x 8 blocks, which error diffusion keeps close to the source.
  double worst_block = 0;
  for (unsigned by = 0; by < kH; by += 8) {
    for (unsigned bx = 0; bx < kW; bx += 8) {
      double shown[3] = {}, wanted[3] = {};
      for (unsigned y = by; y < by + 8; ++y) {
        for (unsigned x = bx; x < bx + 8; ++x) {
          const std::size_t i = y * kW + x;
          for (std::size_t k = 0; k < 3; ++k) {
            const double source = rgb[i * 3 + k] * 63.0 / 255.0;
            const double screen = q.palette[q.pixels[i] * 3u + k];
            if (exact) {
              ASSERT_EQ(screen, six_bit(rgb[i * 3 + k])) << x << "," << y;
            }
            shown[k] += screen;
            wanted[k] += source;
          }
        }
      }
      for (int k = 0; k < 3; ++k) worst_block = std::max(worst_block, std::abs(shown[k] - wanted[k]) / 64.0);
    }
  }
  // libimagequant weighs errors as the eye sees them, so with fewer entries it lets the darkest
  // parts drift a few DAC steps (a green of 1 shown as 4) where a linear measure notices it.
  EXPECT_LT(worst_block, all_free ? 1.5 : 4.5);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, Quantise,
    ::testing::Values(
        // Far more than 254 colours, black and white among them.
        TruecolorCase{"smooth_gradients",
                      [](unsigned x, unsigned y, unsigned char* c) {
                        c[0] = static_cast<unsigned char>(x * 255 / 319);
                        c[1] = static_cast<unsigned char>(y * 255 / 199);
                        c[2] = static_cast<unsigned char>((x + y) * 255 / 518);
                        if (x < 16) c[0] = c[1] = c[2] = 0;
                        if (x >= 304) c[0] = c[1] = c[2] = 255;
                      },
                      false},
        TruecolorCase{"all_black", [](unsigned, unsigned, unsigned char* c) { c[0] = c[1] = c[2] = 0; }, true},
        TruecolorCase{"few_colours",
                      [](unsigned x, unsigned y, unsigned char* c) {
                        c[0] = static_cast<unsigned char>((x / 20) * 17);
                        c[1] = static_cast<unsigned char>((y / 40) * 50);
                        c[2] = (x + y) % 2 ? 255 : 0;
                      },
                      true}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(Quantise, SameInputSameOutput) {
  std::vector<unsigned char> rgb(kW * kH * 3);
  std::uint32_t state = 12345;
  for (auto& v : rgb) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<unsigned char>(state >> 24);
  }
  const QuantisedPicture a = authoring::quantise_picture(rgb, kW, kH, authoring::all_free_entries());
  const QuantisedPicture b = authoring::quantise_picture(rgb, kW, kH, authoring::all_free_entries());
  EXPECT_EQ(a.palette, b.palette);
  EXPECT_EQ(a.pixels, b.pixels);
}

}  // namespace
