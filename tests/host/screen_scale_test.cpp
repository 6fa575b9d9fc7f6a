// SPDX-License-Identifier: GPL-3.0-or-later
// Crisp scaling of the screen (320 x 400 in mode 13h, 720 x 400 in text mode) to the window,
// and the window's layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <tuple>

#include "host/screen_render.h"
#include "host/window_layout.h"

namespace {

using hw::u8;

struct Screen {
  hw::ScreenImage image;
  std::array<u8, 768> rgb{};
  Screen(unsigned seed, int width) {
    image.width = width;
    image.height = 400;
    image.indices.resize(static_cast<std::size_t>(width) * 400);
    std::mt19937 random(seed);
    for (auto& v : rgb) v = static_cast<u8>(random());
    // Blocks of 1..3 pixels, so seams of every kind occur.
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < width; ++x) at(x, y) = static_cast<u8>((x / (1 + y % 3)) * 7 + (y / 2) * 13);
  }
  u8& at(int x, int y) { return image.indices[static_cast<std::size_t>(y * image.width + x)]; }
  std::array<double, 3> colour(int x, int y) const {
    const u8 i = image.indices[static_cast<std::size_t>(y * image.width + x)];
    return {double(rgb[i * 3]), double(rgb[i * 3 + 1]), double(rgb[i * 3 + 2])};
  }
};

std::vector<std::uint32_t> scaled(host::SharpScaler& scaler, const Screen& s, int w, int h,
                                  const hw::RowSet* changed = nullptr, std::vector<std::uint32_t> out = {}) {
  out.resize(static_cast<std::size_t>(w) * h);
  scaler.scale(s.image, s.rgb, w, h, out.data(), w, changed);
  return out;
}

// The definition: nearest neighbour to the smallest whole multiple that covers the output,
// then bilinear filtering with pixel centres aligned.
std::array<double, 3> reference(const Screen& s, int w, int h, int ox, int oy) {
  const int sw = s.image.width;
  const int mx = (w + sw - 1) / sw, my = (h + 399) / 400;
  const double px = (ox + 0.5) * double(sw) * mx / w - 0.5, py = (oy + 0.5) * 400.0 * my / h - 0.5;
  auto clamp = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  const int x0 = clamp(int(std::floor(px)), sw * mx - 1), y0 = clamp(int(std::floor(py)), 400 * my - 1);
  const int x1 = clamp(x0 + 1, sw * mx - 1), y1 = clamp(y0 + 1, 400 * my - 1);
  const double fx = px < 0 ? 0 : px - x0, fy = py < 0 ? 0 : py - y0;
  std::array<double, 3> result{};
  const auto c00 = s.colour(x0 / mx, y0 / my), c10 = s.colour(x1 / mx, y0 / my);
  const auto c01 = s.colour(x0 / mx, y1 / my), c11 = s.colour(x1 / mx, y1 / my);
  for (int k = 0; k < 3; ++k) {
    result[k] = (c00[k] * (1 - fx) + c10[k] * fx) * (1 - fy) + (c01[k] * (1 - fx) + c11[k] * fx) * fy;
  }
  return result;
}

TEST(SharpScaler, MatchesNearestPrescaleThenLinearFilteringAtEitherWidth) {
  for (const auto& [source_width, w, h] :
       {std::tuple{320, 960, 720}, {320, 700, 525}, {320, 640, 480}, {320, 1600, 1200}, {320, 500, 375},
        {720, 960, 720}, {720, 640, 480}, {720, 1280, 960}, {720, 1600, 1200}, {720, 500, 375}}) {
    const Screen screen(1, source_width);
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
    EXPECT_LE(worst, 3) << source_width << " wide to " << w << "x" << h;
  }
}

TEST(SharpScaler, WholeNumberScalesAreExactlyNearestNeighbour) {
  for (const auto& [source_width, w, h, mx, my] :
       {std::tuple{320, 320, 400, 1, 1}, {320, 960, 800, 3, 2}, {320, 1280, 1200, 4, 3}, {720, 720, 400, 1, 1},
        {720, 1440, 800, 2, 2}, {720, 1440, 1200, 2, 3}}) {
    const Screen screen(2, source_width);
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
    EXPECT_EQ(wrong, 0) << source_width << " wide to " << w << "x" << h;
  }
}

TEST(SharpScaler, RedrawingChangedRowsGivesTheWholePicture) {
  Screen before(3, 320), after(3, 320);
  hw::RowSet changed;
  for (const int row : {0, 201, 399}) {
    for (int x = 0; x < 320; ++x) after.at(x, row) ^= 0x55;
    changed.insert(row);
  }
  for (const auto& [w, h] : {std::pair{960, 720}, {1000, 750}, {640, 400}}) {
    host::SharpScaler incremental, whole;
    auto picture = scaled(incremental, before, w, h);
    picture = scaled(incremental, after, w, h, &changed, std::move(picture));
    EXPECT_EQ(picture, scaled(whole, after, w, h)) << w << "x" << h;
    // A change of mode changes the screen's width: the rows no longer say what the window
    // shows, and the whole picture is drawn.
    const Screen text(4, 720);
    picture = scaled(incremental, text, w, h, &changed, std::move(picture));
    EXPECT_EQ(picture, scaled(whole, text, w, h)) << w << "x" << h;
  }
}

// The scaler's own definition, pixel by pixel: across each screen row by the column taps, then
// down by the row taps, every blend (a * (256 - w) + b * w) >> 8 on each channel.
std::vector<std::uint32_t> plain_reference(const Screen& s, int w, int h) {
  const auto columns = host::SharpScaler::axis_taps(s.image.width, w);
  const auto rows = host::SharpScaler::axis_taps(s.image.height, h);
  auto colour = [&](int x, int y) {
    const u8 i = s.image.indices[static_cast<std::size_t>(y * s.image.width + x)];
    return std::array<int, 3>{s.rgb[i * 3], s.rgb[i * 3 + 1], s.rgb[i * 3 + 2]};
  };
  auto blend = [](std::array<int, 3> a, std::array<int, 3> b, int weight) {
    for (int k = 0; k < 3; ++k) a[k] = (a[k] * (256 - weight) + b[k] * weight) >> 8;
    return a;
  };
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const auto& ty = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < w; ++x) {
      const auto& tx = columns[static_cast<std::size_t>(x)];
      const auto upper = blend(colour(tx.first, ty.first), colour(tx.second, ty.first), tx.weight);
      const auto lower = blend(colour(tx.first, ty.second), colour(tx.second, ty.second), tx.weight);
      const auto c = blend(upper, lower, ty.weight);
      out[static_cast<std::size_t>(y) * w + x] =
          0xFF000000u | (std::uint32_t(c[0]) << 16) | (std::uint32_t(c[1]) << 8) | std::uint32_t(c[2]);
    }
  }
  return out;
}

// Every kernel against that definition, bit for bit, on both screen widths, on a screen whose
// rows all differ and on one drawn as mode 13h draws (each row on two scan lines), and on
// sizes that leave a few pixels past the last full vector.
TEST(SharpScaler, EveryKernelGivesThePlainDefinitionsPixels) {
  using Kernel = host::SharpScaler::Kernel;
  for (const Kernel kernel : {Kernel::plain, Kernel::sse2, Kernel::avx2}) {
    if (!host::SharpScaler::supported(kernel)) {
      std::printf("kernel %d: not on this processor\n", static_cast<int>(kernel));
      continue;
    }
    for (const int source_width : {320, 720}) {
      for (const bool doubled : {false, true}) {
        Screen screen(5, source_width);
        if (doubled) {
          for (int y = 1; y < 400; y += 2)
            for (int x = 0; x < source_width; ++x) screen.at(x, y) = screen.at(x, y - 1);
        }
        for (const auto& [w, h] : {std::pair{960, 720}, {1921, 1441}, {643, 401}, {533, 400}, {7, 5}, {1283, 957}}) {
          host::SharpScaler scaler(kernel);
          EXPECT_EQ(scaled(scaler, screen, w, h), plain_reference(screen, w, h))
              << "kernel " << static_cast<int>(kernel) << ", " << source_width << " wide"
              << (doubled ? " with doubled rows" : "") << " to " << w << "x" << h;
        }
      }
    }
  }
}

// One pixel changed: the scaler draws exactly the output pixels whose colours change, as one
// rectangle.
TEST(SharpScaler, OnePixelChangedDrawsOnlyThePixelsItShowsIn) {
  for (const auto& [w, h, row, column] : {std::tuple{960, 720, 100, 100}, {1000, 750, 37, 0}, {640, 400, 399, 319},
                                          {1920, 1440, 0, 211}, {1283, 957, 250, 17}}) {
    Screen before(6, 320), after(6, 320);
    // Black with one white pixel: every output pixel that samples the pixel at all changes.
    before.rgb.fill(0);
    std::fill(before.rgb.begin() + 6, before.rgb.begin() + 9, u8{255});
    after.rgb = before.rgb;
    for (auto& v : before.image.indices) v = 1;
    after.image.indices = before.image.indices;
    after.at(column, row) = 2;
    after.at(column, row ^ 1) = 2;  // a pixel of mode 13h is two scan lines high
    hw::RowSet changed;
    changed.insert(row, column, column + 1);
    changed.insert(row ^ 1, column, column + 1);
    host::SharpScaler scaler;
    const auto old_picture = scaled(scaler, before, w, h);
    const auto new_picture = scaled(scaler, after, w, h, &changed, old_picture);
    host::SharpScaler::Area differing{w, 0, h, 0};
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto at = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
        if (old_picture[at] == new_picture[at]) continue;
        differing = {std::min(differing.left, x), std::max(differing.right, x + 1), std::min(differing.top, y),
                     std::max(differing.bottom, y + 1)};
      }
    }
    ASSERT_LT(differing.left, differing.right);
    EXPECT_EQ(scaler.drawn(), std::vector{differing}) << w << "x" << h << ", scan line " << row << ", column " << column;
  }
}

// Spans of columns on random lines, at whole and fractional scales of both screen widths:
// drawing only them over the old picture gives the new picture, and what the scaler says it
// drew covers every pixel that changed.
TEST(SharpScaler, RedrawingChangedSpansGivesTheWholePicture) {
  std::mt19937 random(7);
  for (const int source_width : {320, 720}) {
    for (const auto& [w, h] : {std::pair{960, 720}, {1000, 750}, {640, 400}, {1921, 1441}, {500, 375}}) {
      Screen before(8, source_width), after(8, source_width);
      hw::RowSet changed;
      for (int n = 0; n < 40; ++n) {
        const int line = static_cast<int>(random() % 400);
        const int first = static_cast<int>(random() % static_cast<unsigned>(source_width));
        const int end = first + 1 + static_cast<int>(random() % static_cast<unsigned>(source_width - first));
        for (int x = first; x < end; ++x) after.at(x, line) = static_cast<u8>(random());
        changed.insert(line, first, end);
      }
      host::SharpScaler incremental, whole;
      const auto old_picture = scaled(incremental, before, w, h);
      const auto picture = scaled(incremental, after, w, h, &changed, old_picture);
      const auto want = scaled(whole, after, w, h);
      EXPECT_EQ(picture, want) << source_width << " wide to " << w << "x" << h;
      std::vector<bool> drawn(want.size(), false);
      int top = 0;
      for (const auto& area : incremental.drawn()) {
        EXPECT_LE(top, area.top) << "areas in order and apart";
        top = area.bottom;
        for (int y = area.top; y < area.bottom; ++y)
          for (int x = area.left; x < area.right; ++x) drawn[static_cast<std::size_t>(y) * w + x] = true;
      }
      int missed = 0;
      for (std::size_t i = 0; i < want.size(); ++i) missed += want[i] != old_picture[i] && !drawn[i];
      EXPECT_EQ(missed, 0) << source_width << " wide to " << w << "x" << h << ": changed pixels not in drawn()";
    }
  }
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
  struct Prescaled {
    int screen_width, width, height, x, y;
  };
  for (const Prescaled p : {Prescaled{320, 960, 720, 3, 2}, {320, 1280, 960, 4, 3}, {720, 960, 720, 2, 2},
                            {720, 720, 400, 1, 1}, {720, 1280, 960, 2, 3}, {320, 4000, 3000, 8, 8}}) {
    const host::Prescale scale = host::prescale_for({0, 0, p.width, p.height}, p.screen_width, 400);
    EXPECT_EQ((std::array{scale.x, scale.y}), (std::array{p.x, p.y})) << p.screen_width << " wide to " << p.width;
  }
}


}  // namespace
