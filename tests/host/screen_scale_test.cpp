// Crisp scaling of the 640 x 400 screen to the window, and the window's layout.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "host/screen_render.h"
#include "host/window.h"

namespace {

using hw::u8;

struct Screen {
  std::vector<u8> indices = std::vector<u8>(640 * 400);
  std::array<u8, 768> rgb{};
  explicit Screen(unsigned seed) {
    std::mt19937 random(seed);
    for (auto& v : rgb) v = static_cast<u8>(random());
    // Blocks of 1..3 pixels, so seams of every kind occur.
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x) indices[y * 640 + x] = static_cast<u8>((x / (1 + y % 3)) * 7 + (y / 2) * 13);
  }
  std::array<double, 3> colour(int x, int y) const {
    const u8 i = indices[y * 640 + x];
    return {double(rgb[i * 3]), double(rgb[i * 3 + 1]), double(rgb[i * 3 + 2])};
  }
};

std::vector<std::uint32_t> scaled(host::SharpScaler& scaler, const Screen& s, int w, int h,
                                  const std::vector<u8>* previous = nullptr, std::vector<std::uint32_t> out = {}) {
  out.resize(static_cast<std::size_t>(w) * h);
  scaler.scale(s.indices, s.rgb, w, h, out.data(), w, previous);
  return out;
}

// The definition: nearest neighbour to the smallest whole multiple that covers the output,
// then bilinear filtering with pixel centres aligned.
std::array<double, 3> reference(const Screen& s, int w, int h, int ox, int oy) {
  const int mx = (w + 639) / 640, my = (h + 399) / 400;
  const double px = (ox + 0.5) * 640.0 * mx / w - 0.5, py = (oy + 0.5) * 400.0 * my / h - 0.5;
  auto clamp = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  const int x0 = clamp(int(std::floor(px)), 640 * mx - 1), y0 = clamp(int(std::floor(py)), 400 * my - 1);
  const int x1 = clamp(x0 + 1, 640 * mx - 1), y1 = clamp(y0 + 1, 400 * my - 1);
  const double fx = px < 0 ? 0 : px - x0, fy = py < 0 ? 0 : py - y0;
  std::array<double, 3> result{};
  const auto c00 = s.colour(x0 / mx, y0 / my), c10 = s.colour(x1 / mx, y0 / my);
  const auto c01 = s.colour(x0 / mx, y1 / my), c11 = s.colour(x1 / mx, y1 / my);
  for (int k = 0; k < 3; ++k) {
    result[k] = (c00[k] * (1 - fx) + c10[k] * fx) * (1 - fy) + (c01[k] * (1 - fx) + c11[k] * fx) * fy;
  }
  return result;
}

TEST(SharpScaler, MatchesNearestPrescaleThenLinearFiltering) {
  const Screen screen(1);
  for (const auto& [w, h] : {std::pair{960, 720}, {700, 525}, {640, 480}, {1280, 960}, {1600, 1200}, {500, 375}}) {
    host::SharpScaler scaler;
    const auto out = scaled(scaler, screen, w, h);
    int worst = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto want = reference(screen, w, h, x, y);
        const std::uint32_t got = out[static_cast<std::size_t>(y) * w + x];
        const int channels[3] = {int(got >> 16 & 0xFF), int(got >> 8 & 0xFF), int(got & 0xFF)};
        for (int k = 0; k < 3; ++k) worst = std::max(worst, int(std::lround(std::fabs(channels[k] - want[k]))));
      }
    }
    EXPECT_LE(worst, 3) << w << "x" << h;
  }
}

TEST(SharpScaler, WholeNumberScalesAreExactlyNearestNeighbour) {
  const Screen screen(2);
  for (const auto& [w, h, mx, my] : {std::tuple{640, 400, 1, 1}, {1280, 800, 2, 2}, {1920, 1200, 3, 3}, {1280, 1200, 2, 3}}) {
    host::SharpScaler scaler;
    const auto out = scaled(scaler, screen, w, h);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto c = screen.colour(x / mx, y / my);
        const std::uint32_t want = 0xFF000000u | (std::uint32_t(c[0]) << 16) | (std::uint32_t(c[1]) << 8) | std::uint32_t(c[2]);
        wrong += out[static_cast<std::size_t>(y) * w + x] != want;
      }
    }
    EXPECT_EQ(wrong, 0) << w << "x" << h;
  }
}

TEST(SharpScaler, RedrawingChangedRowsGivesTheWholePicture) {
  Screen before(3), after(3);
  for (int x = 0; x < 640; ++x) {
    after.indices[0 * 640 + x] ^= 0x55;
    after.indices[201 * 640 + x] ^= 0x0F;
    after.indices[399 * 640 + x] ^= 0xF0;
  }
  host::SharpScaler incremental, whole;
  auto picture = scaled(incremental, before, 960, 720);
  picture = scaled(incremental, after, 960, 720, &before.indices, std::move(picture));
  EXPECT_EQ(picture, scaled(whole, after, 960, 720));
}

TEST(WindowLayout, FourByThreeWithBlackBars) {
  struct Case {
    int width, height;
    host::OutputRect rect;
  };
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720}},     {1920, 1080, {240, 0, 1440, 1080}}, {800, 800, {0, 100, 800, 600}},
      {1280, 1024, {0, 32, 1280, 960}}, {641, 480, {0, 0, 640, 480}},       {0, 480, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const host::OutputRect r = host::fit_four_by_three(c.width, c.height);
    EXPECT_EQ((std::array{r.x, r.y, r.w, r.h}), (std::array{c.rect.x, c.rect.y, c.rect.w, c.rect.h}))
        << c.width << "x" << c.height;
  }
  EXPECT_EQ(host::prescale_for({0, 0, 960, 720}).x, 2);
  EXPECT_EQ(host::prescale_for({0, 0, 960, 720}).y, 2);
  EXPECT_EQ(host::prescale_for({0, 0, 1280, 960}).y, 3);
  EXPECT_EQ(host::prescale_for({0, 0, 640, 400}).x, 1);
}


}  // namespace
