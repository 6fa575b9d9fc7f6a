// The roster's GIF keeps every change that lasts one frame: each flash of the bolts, each
// flicker of the lamp and a name's last row at the top appear in some GIF frame, near the time
// they were on screen, and the GIF lasts as long as the show.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/capture.h"
#include "host/pictures.h"
#include "roster/roster.h"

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
    ++frames_;
  }

  std::vector<OneFrameChange> changes;

 private:
  ScanFrame before_, now_;
  hw::u64 frames_ = 0, first_t_ns_ = 0;
};

TEST(GifOfTheRoster, KeepsEveryOneFrameChangeAndTheShowsDuration) {
  const fs::path gif_path = fs::temp_directory_path() / ("retrace-roster-" + std::to_string(::getpid()) + ".gif");
  constexpr hw::u64 kFrames = 1400;
  ChangeFinder* finder = nullptr;
  double period_cs = 0;
  {
    hw::Machine machine;
    host::CaptureHost capture(kFrames, {});
    capture.add_sink(std::make_unique<host::GifSink>(gif_path.string(), host::picture_size(1)));
    auto owned = std::make_unique<ChangeFinder>();
    finder = owned.get();
    capture.add_sink(std::move(owned));
    machine.set_host(&capture);
    machine.run([](hw::Machine& pc) { roster::run_roster(pc); });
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
    ASSERT_EQ(gif->SWidth, 960);
    ASSERT_EQ(gif->SHeight, 720);

    // Each scan line shows in the picture rows that nearest-neighbour scaling gives it.
    std::vector<int> row_of_line(kLines, -1);
    for (int y = gif->SHeight - 1; y >= 0; --y) row_of_line[y * kLines / gif->SHeight] = y;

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
          const GifColorType c = map->Colors[image.RasterBits[y * d.Width + x]];
          canvas[std::size_t(d.Top + y) * gif->SWidth + d.Left + x] = (hw::u32{c.Red} << 16) | (hw::u32{c.Green} << 8) | c.Blue;
        }
      }
      for (OneFrameChange& change : finder->changes) {
        if (change.found || std::abs(double(start_cs) - change.t_cs) > 2.0) continue;
        bool shown = true;
        for (std::size_t k = 0; k < change.pixels.size() && shown; ++k) {
          const int line = change.pixels[k] / kWidth, x = change.pixels[k] % kWidth;
          shown = canvas[std::size_t(row_of_line[line]) * gif->SWidth + 3 * x] == change.colours[k];
        }
        change.found = shown;
      }
      start_cs += control.DelayTime;
    }
    for (const OneFrameChange& change : finder->changes) {
      EXPECT_TRUE(change.found) << "the change of frame " << change.frame << " (" << change.pixels.size()
                                << " pixels) is in no GIF frame within 2 cs of " << change.t_cs << " cs";
    }
    EXPECT_LT(std::abs(double(start_cs) - kFrames * period_cs), 2.0) << "GIF lasts " << start_cs << " cs";
  }
}

}  // namespace
