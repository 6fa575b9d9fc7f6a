// SPDX-License-Identifier: GPL-3.0-or-later
// Smaller GIFs: --scale below 1 and --gif-colors. A frame of no more colours than asked keeps
// them exactly; one of more is mapped to at most that many, each pixel near its own colour;
// a still picture keeps its colours and indices from frame to frame, so that the GIF writes
// only what moved.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "host/gif_colours.h"
#include "host/pictures.h"
#include "roster/roster.h"

namespace {

using Rgb = std::array<hw::u8, 768>;

hw::u32 colour_at(const Rgb& rgb, hw::u8 index) {
  return (hw::u32{rgb[index * 3u]} << 16) | (hw::u32{rgb[index * 3u + 1]} << 8) | rgb[index * 3u + 2];
}

// A 320 x 200 screen whose pixels run through the first `shown` DAC entries in turn.
hw::ScreenImage screen_of(int shown) {
  hw::ScreenImage screen{320, 200, std::vector<hw::u8>(320 * 200)};
  for (std::size_t i = 0; i < screen.indices.size(); ++i) screen.indices[i] = hw::u8(i % std::size_t(shown));
  return screen;
}

// Entry e grey at level e: 256 greys.
Rgb greys() {
  Rgb rgb{};
  for (int e = 0; e < 256; ++e) rgb[e * 3u] = rgb[e * 3u + 1] = rgb[e * 3u + 2] = hw::u8(e);
  return rgb;
}

TEST(PictureScale, FractionsBelowOneGiveSmaller4By3Pictures) {
  struct Case {
    const char* text;
    int width, height;  // 0: refused
  };
  const Case cases[] = {
      {"1", 960, 720},   {"8", 7680, 5760}, {"2/3", 640, 480}, {"0.5", 480, 360}, {"1/3", 320, 240},
      {"0.333", 320, 240}, {"3/4", 720, 540}, {"2.0", 1920, 1440},
      // Below 1/3, above 8, fractions above 1, and what is not a number.
      {"0.3", 0, 0}, {"1/4", 0, 0}, {"0", 0, 0}, {"9", 0, 0}, {"2.5", 0, 0}, {"3/2", 0, 0}, {"1/0", 0, 0},
      {"", 0, 0}, {".5", 0, 0}, {"1/", 0, 0}, {"2/3x", 0, 0}, {"-1", 0, 0}, {"1/2/3", 0, 0}, {"0.5.5", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    host::PictureSize size{-1, -1};
    const auto error = host::parse_picture_scale(c.text, size);
    if (c.width == 0) {
      ASSERT_TRUE(error);
      EXPECT_NE(error->find("expected a whole number 1..8, or a fraction below 1 down to 1/3"), std::string::npos) << *error;
      EXPECT_EQ(size.width, -1);
    } else {
      ASSERT_FALSE(error) << *error;
      EXPECT_EQ(size.width, c.width);
      EXPECT_EQ(size.height, c.height);
    }
  }
}

// No more colours than asked for: every pixel keeps its colour, entries of one colour become
// one, and the table is the power of two that holds them.
TEST(GifColours, FramesOfFewColoursKeepThemExactly) {
  struct Case {
    int most, shown, table;
  };
  for (const Case c : {Case{2, 2, 2}, Case{16, 12, 16}, Case{100, 100, 128}, Case{255, 255, 256}}) {
    SCOPED_TRACE(testing::Message() << "--gif-colors " << c.most << ", " << c.shown << " entries shown");
    host::GifColours colours(c.most);
    EXPECT_EQ(colours.table_size(), c.table);
    Rgb dac{};
    for (int e = 0; e < 256; ++e) {
      // Entries 0 and 1 hold one colour; the rest differ from each other.
      const int level = e == 1 ? 0 : e;
      dac[e * 3u] = hw::u8(level);
      dac[e * 3u + 1] = hw::u8(255 - level);
      dac[e * 3u + 2] = hw::u8(level * 7);
    }
    const hw::ScreenImage screen = screen_of(c.shown);
    hw::ScreenImage reduced = screen;
    Rgb table{};
    ASSERT_TRUE(colours.reduce(reduced, dac, table));
    std::set<hw::u8> used(reduced.indices.begin(), reduced.indices.end());
    EXPECT_EQ(used.size(), std::size_t(c.shown - (c.shown >= 2 ? 1 : 0)));
    for (std::size_t i = 0; i < screen.indices.size(); ++i) {
      ASSERT_LT(reduced.indices[i], c.table);
      ASSERT_EQ(colour_at(table, reduced.indices[i]), colour_at(dac, screen.indices[i])) << "pixel " << i;
    }
  }
}

// More colours than asked for: at most that many, each pixel near its own (256 greys in 16
// colours: within a sixteenth of the range), and mapped to the nearest the table has.
TEST(GifColours, FramesOfMoreColoursGetTheNearestOfAtMostThatMany) {
  for (const int most : {16, 64}) {
    SCOPED_TRACE(most);
    host::GifColours colours(most);
    const Rgb dac = greys();
    hw::ScreenImage reduced = screen_of(256);
    Rgb table{};
    ASSERT_TRUE(colours.reduce(reduced, dac, table));
    std::set<hw::u32> shown;
    for (const hw::u8 index : reduced.indices) {
      ASSERT_LT(index, colours.table_size());
      shown.insert(colour_at(table, index));
    }
    for (std::size_t i = 0; i < 256; ++i) {
      const int grey = int(i), level = int(colour_at(table, reduced.indices[i]) & 0xFF);
      EXPECT_LE(std::abs(level - grey), 256 / most) << "grey " << grey << " became " << level;
      for (const hw::u32 other : shown) {
        EXPECT_LE(std::abs(level - grey), std::abs(int(other & 0xFF) - grey)) << "grey " << grey << " not at the nearest";
      }
    }
    EXPECT_LE(shown.size(), std::size_t(most));
    EXPECT_GE(shown.size(), std::size_t(most) * 3 / 4) << "the colours asked for are not used";
  }
}

// A palette change that moves one entry a little keeps the table: the still pixels keep their
// indices and colours, and the GIF needs no colour table of its own for the frame.
TEST(GifColours, AStillPictureKeepsItsTableWhenAnEntryMovesALittle) {
  host::GifColours colours(32);
  Rgb dac = greys();
  hw::ScreenImage first = screen_of(200);
  Rgb first_table{};
  ASSERT_TRUE(colours.reduce(first, dac, first_table));

  dac[100 * 3u] = 103;  // one entry a shade redder
  hw::ScreenImage second = screen_of(200);
  Rgb second_table{};
  ASSERT_TRUE(colours.reduce(second, dac, second_table));
  EXPECT_EQ(first_table, second_table);
  std::size_t moved = 0;
  const hw::ScreenImage screen = screen_of(200);
  for (std::size_t i = 0; i < first.indices.size(); ++i) {
    moved += screen.indices[i] != 100 && first.indices[i] != second.indices[i];
  }
  EXPECT_EQ(moved, 0u);

  // A picture of other colours altogether gets a table of its own.
  for (int e = 0; e < 256; ++e) dac[e * 3u + 1] = 0;  // no green
  hw::ScreenImage third = screen_of(200);
  Rgb third_table{};
  ASSERT_TRUE(colours.reduce(third, dac, third_table));
  EXPECT_NE(third_table, first_table);
  for (std::size_t i = 0; i < third.indices.size(); i += 97) {
    EXPECT_EQ((colour_at(third_table, third.indices[i]) >> 8) & 0xFF, 0u) << "pixel " << i;
  }
}

// The roster's first two seconds as a GIF with `most` colours: the colour tables' size and
// the canvas its frames leave.
struct RosterGif {
  int table_entries = 0;
  std::set<int> image_table_entries;
  std::vector<hw::u32> canvas;
};
RosterGif roster_gif(host::PictureSize size, int most) {
  namespace fs = std::filesystem;
  const fs::path path = fs::temp_directory_path() / ("retrace-colours-" + std::to_string(::getpid()) + ".gif");
  {
    hw::Machine machine;
    host::CaptureHost capture(140, {});
    capture.add_sink(std::make_unique<host::GifSink>(path.string(), size, nullptr, most));
    machine.set_host(&capture);
    machine.run([](hw::Machine& pc) { roster::run_roster(pc); });
    capture.finish();
  }
  RosterGif out;
  int error = 0;
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(DGifOpenFileName(path.c_str(), &error), [](GifFileType* g) {
    int e = 0;
    DGifCloseFile(g, &e);
  });
  fs::remove(path);
  if (!gif || DGifSlurp(gif.get()) != GIF_OK) {
    ADD_FAILURE() << "the GIF does not read back";
    return out;
  }
  out.table_entries = gif->SColorMap ? gif->SColorMap->ColorCount : 0;
  out.canvas.assign(std::size_t(gif->SWidth) * gif->SHeight, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif.get(), i, &control);
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    out.image_table_entries.insert(map->ColorCount);
    const GifImageDesc& d = image.ImageDesc;
    for (int p = 0; p < d.Width * d.Height; ++p) {
      const int index = image.RasterBits[p];
      if (index == control.TransparentColor) continue;
      EXPECT_LT(index, map->ColorCount);
      const GifColorType c = map->Colors[index];
      out.canvas[std::size_t(d.Top + p / d.Width) * gif->SWidth + d.Left + p % d.Width] =
          (hw::u32{c.Red} << 16) | (hw::u32{c.Green} << 8) | c.Blue;
    }
  }
  return out;
}

// --gif-colors 16: tables of 16 entries, and the canvas the frames leave is the one of the
// GIF in all its colours, each pixel near its colour there, in at most 16 colours.
TEST(GifColours, TheRostersGifInSixteenColoursEndsOnItsLastFrameInThoseColours) {
  const host::PictureSize size = host::kNativeGifSize;
  const RosterGif all = roster_gif(size, host::kGifMostColours);
  const RosterGif sixteen = roster_gif(size, 16);
  EXPECT_EQ(all.table_entries, 256);
  EXPECT_EQ(sixteen.table_entries, 16);
  EXPECT_EQ(sixteen.image_table_entries, std::set<int>{16});
  ASSERT_EQ(sixteen.canvas.size(), all.canvas.size());
  std::set<hw::u32> colours(sixteen.canvas.begin(), sixteen.canvas.end());
  EXPECT_LE(colours.size(), 16u);
  double total = 0;
  for (std::size_t i = 0; i < all.canvas.size(); ++i) {
    const auto channel = [](hw::u32 c, int shift) { return double((c >> shift) & 0xFF); };
    total += std::abs(channel(all.canvas[i], 16) - channel(sixteen.canvas[i], 16)) +
             std::abs(channel(all.canvas[i], 8) - channel(sixteen.canvas[i], 8)) +
             std::abs(channel(all.canvas[i], 0) - channel(sixteen.canvas[i], 0));
  }
  // On average within 8 of 255 in each channel (it is under 4); a canvas left wrong by a frame,
  // or pixels in colours far from their own, are far more.
  EXPECT_LT(total / double(all.canvas.size()) / 3, 8.0);
}

}  // namespace
