// SPDX-License-Identifier: GPL-3.0-or-later
// The roster's GIF keeps every change that lasts one frame: each flash of the bolts, each
// flicker of the lamp and a name's last row at the top appear in some GIF frame, near the time
// they were on screen, and the GIF lasts as long as the show. So at the sizes made for sharing,
// down to the screen's own 320 x 200, and the canvas the GIF's frames leave (pixels the canvas
// already showed are written as transparent) is the show's last frame.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/capture.h"
#include "host/pictures.h"
#include "roster/roster.h"

namespace host {
void PrintTo(const PictureSize& size, std::ostream* out) { *out << size.width << "x" << size.height; }
}  // namespace host

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320;   // mode 13h pixels of a scan line
constexpr int kLines = 400;   // scan lines

// One frame as the screen shows it: the colour of every pixel of every scan line.
struct ScanFrame {
  std::vector<hw::u32> colours;
  hw::u64 t_ns = 0;
};

struct OneFrameChange {
  hw::u64 frame = 0;
  double t_cs = 0;                    // since the first frame
  std::vector<int> pixels;            // line * kWidth + x
  std::vector<hw::u32> colours;       // what they show in that frame
  bool found = false;
};

// Finds, straight from the scanned-out frames, every frame in which at least 1 in 2,000 of
// the screen's pixels show another colour than in the frame before, are back to it in the
// frame after, and show a colour that neither of those frames has within 4 pixels and 8 scan
// lines (what moved there is no change of its own).
class ChangeFinder : public host::FrameSink {
 public:
  void frame(const hw::Frame& frame, const std::vector<hw::u8>& screen) override {
    ASSERT_TRUE(frame.graphics());
    ScanFrame next;
    next.t_ns = frame.t_ns();
    next.colours.resize(screen.size());
    const auto& dac = frame.dac();
    for (std::size_t i = 0; i < screen.size(); ++i) {
      const hw::u8* c = &dac[screen[i] * 3u];
      auto eight = [](hw::u8 v) { return hw::u32(v * 255 / 63); };
      next.colours[i] = (eight(c[0]) << 16) | (eight(c[1]) << 8) | eight(c[2]);
    }
    if (frames_ == 0) first_t_ns_ = next.t_ns;
    if (frames_ >= 2) {
      OneFrameChange change;
      for (int i = 0; i < kWidth * kLines; ++i) {
        const hw::u32 shows = now_.colours[i];
        if (shows == before_.colours[i] || next.colours[i] != before_.colours[i]) continue;
        const int x = i % kWidth, line = i / kWidth;
        bool near = false;
        for (int l = std::max(0, line - 8); l <= std::min(kLines - 1, line + 8); ++l) {
          for (int u = std::max(0, x - 4); u <= std::min(kWidth - 1, x + 4); ++u) {
            near = near || before_.colours[l * kWidth + u] == shows || next.colours[l * kWidth + u] == shows;
          }
        }
        if (near) continue;
        change.pixels.push_back(i);
        change.colours.push_back(shows);
      }
      if (change.pixels.size() * 2000 >= std::size_t{kWidth} * kLines) {
        change.frame = frames_ - 1;
        change.t_cs = double(now_.t_ns - first_t_ns_) / 1e7;
        changes.push_back(std::move(change));
      }
    }
    before_ = std::move(now_);
    now_ = std::move(next);
    last_colours = now_.colours;
    ++frames_;
  }

  std::vector<OneFrameChange> changes;
  std::vector<hw::u32> last_colours;  // the last frame's

 private:
  ScanFrame before_, now_;
  hw::u64 frames_ = 0, first_t_ns_ = 0;
};

class GifOfTheRoster : public testing::TestWithParam<host::PictureSize> {};

TEST_P(GifOfTheRoster, KeepsEveryOneFrameChangeAndTheShowsDuration) {
  const host::PictureSize size = GetParam();
  const fs::path gif_path = fs::temp_directory_path() / ("retrace-roster-" + std::to_string(::getpid()) + ".gif");
  constexpr hw::u64 kFrames = 1400;
  ChangeFinder* finder = nullptr;
  double period_cs = 0;
  {
    hw::Machine machine;
    host::CaptureHost capture(kFrames, {});
    capture.add_sink(std::make_unique<host::GifSink>(gif_path.string(), size));
    auto owned = std::make_unique<ChangeFinder>();
    finder = owned.get();
    capture.add_sink(std::move(owned));
    machine.set_host(&capture);
    machine.run([](hw::Machine& running) { roster::run_roster(running); });
    capture.finish();
    const hw::MachineProfile display;
    period_cs = double(display.dots_per_line) * display.lines_per_frame / double(display.dot_clock_hz) * 100;
    // The bolts alone flash more than twenty times in these frames.
    ASSERT_GE(finder->changes.size(), 20u);

    int error = 0;
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(DGifOpenFileName(gif_path.c_str(), &error), [](GifFileType* g) {
      int e = 0;
      DGifCloseFile(g, &e);
    });
    fs::remove(gif_path);
    ASSERT_TRUE(gif) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(gif.get()), GIF_OK) << GifErrorString(gif->Error);
    ASSERT_EQ(gif->SWidth, size.width);
    ASSERT_EQ(gif->SHeight, size.height);
    // Square pixels, but the screen's own 320 x 200 is shown at 4:3: 53/64 as wide as high.
    EXPECT_EQ(gif->AspectByte, size.height == 200 ? 38 : 0);

    // Each scan line and pixel shows in the picture rows and columns that nearest-neighbour
    // scaling gives it; smaller pictures drop some (-1).
    std::vector<int> row_of_line(kLines, -1), column_of_x(kWidth, -1);
    for (int y = gif->SHeight - 1; y >= 0; --y) row_of_line[y * kLines / gif->SHeight] = y;
    for (int x = gif->SWidth - 1; x >= 0; --x) column_of_x[x * kWidth / gif->SWidth] = x;

    std::vector<hw::u32> canvas(std::size_t(gif->SWidth) * gif->SHeight, 0);
    long long start_cs = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      GraphicsControlBlock control{};
      ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), i, &control), GIF_OK);
      EXPECT_GE(control.DelayTime, 2) << "GIF frame " << i;
      const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
      ASSERT_NE(map, nullptr);
      const GifImageDesc& d = image.ImageDesc;
      for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x) {
          const int index = image.RasterBits[y * d.Width + x];
          if (index == control.TransparentColor) continue;  // the canvas shows through
          const GifColorType c = map->Colors[index];
          canvas[std::size_t(d.Top + y) * gif->SWidth + d.Left + x] = (hw::u32{c.Red} << 16) | (hw::u32{c.Green} << 8) | c.Blue;
        }
      }
      for (OneFrameChange& change : finder->changes) {
        if (change.found || std::abs(double(start_cs) - change.t_cs) > 2.0) continue;
        bool shown = true;
        std::size_t in_picture = 0;
        for (std::size_t k = 0; k < change.pixels.size() && shown; ++k) {
          const int row = row_of_line[change.pixels[k] / kWidth], column = column_of_x[change.pixels[k] % kWidth];
          if (row < 0 || column < 0) continue;
          ++in_picture;
          shown = canvas[std::size_t(row) * gif->SWidth + column] == change.colours[k];
        }
        // Mode 13h draws each row on two scan lines, so every change keeps pixels in the picture.
        change.found = shown && in_picture > 0;
      }
      start_cs += control.DelayTime;
    }
    for (const OneFrameChange& change : finder->changes) {
      EXPECT_TRUE(change.found) << "the change of frame " << change.frame << " (" << change.pixels.size()
                                << " pixels) is in no GIF frame within 2 cs of " << change.t_cs << " cs";
    }
    EXPECT_LT(std::abs(double(start_cs) - kFrames * period_cs), 2.0) << "GIF lasts " << start_cs << " cs";
    std::size_t wrong = 0;
    for (int y = 0; y < gif->SHeight; ++y) {
      for (int x = 0; x < gif->SWidth; ++x) {
        const std::size_t shows = std::size_t(y * kLines / gif->SHeight) * kWidth + std::size_t(x * kWidth / gif->SWidth);
        wrong += canvas[std::size_t(y) * gif->SWidth + x] != finder->last_colours[shows];
      }
    }
    EXPECT_EQ(wrong, 0u) << "pixels of the GIF's last canvas that are not the last frame's";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GifOfTheRoster,
                         testing::Values(host::picture_size(1), host::PictureSize{640, 480}, host::kNativeGifSize),
                         [](const testing::TestParamInfo<host::PictureSize>& size) {
                           return std::to_string(size.param.width) + "x" + std::to_string(size.param.height);
                         });

}  // namespace
