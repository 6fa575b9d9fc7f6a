// SPDX-License-Identifier: GPL-3.0-or-later
// The per-frame paths, so that a regression shows: the intro's scroller frame, the roster's
// frame and its merge, the screen dump, the picture of either mode, the trace checksum, the
// window's scaler, and the window's whole drawing of the shows' own frames.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <memory>
#include <vector>

#include "host/capture.h"
#include "host/screen_render.h"
#include "hw/firmware/services.h"
#include "intro/image_file.h"
#include "intro/intro.h"
#include "roster/assets.h"
#include "roster/roster.h"

namespace {

// With Arg(1) the display memory's writes are tracked (a window or a trace takes the changes
// each frame); Arg(0) is a plain headless run, which leaves the costliest marks out.
void BM_IntroScrollFrame(benchmark::State& state) {
  const bool tracked = state.range(0) != 0;
  hw::Machine pc;
  auto blocks = std::make_unique<intro::IntroBlocks>(intro::builtin_image());
  intro::Intro show(pc, *blocks);
  pc.set_video_mode(hw::kModeGraphics320x200);
  std::copy_n(blocks->picture_block().palette, 768, show.image.live_palette);
  show_picture(show);
  show.image.scroll_phase = static_cast<hw::u8>(show.image.glyph_width.get());
  const auto& im = show.image;
  const std::int64_t strip = (im.path_length.get() + im.glyph_width.get()) * im.glyph_height.get();
  if (tracked) pc.vga().display_written().clear();
  for (auto _ : state) {
    intro::scroll_frame(show);
    intro::rotate_slots(show);
  }
  // Each frame shifts the strip once and draws its visible part.
  state.SetBytesProcessed(state.iterations() * strip * 2);
}
BENCHMARK(BM_IntroScrollFrame)->Arg(0)->Arg(1);

// Arg(1): tracked, as for BM_IntroScrollFrame; its block copies then compare before they copy.
void BM_RosterFrame(benchmark::State& state) {
  hw::Machine pc;
  roster::Roster show(pc, roster::builtin_assets());
  roster::start_roster(show);
  if (state.range(0) != 0) pc.vga().display_written().clear();
  for (auto _ : state) roster::run_frame(show);
  state.SetBytesProcessed(state.iterations() * (roster::kShownBytes + 58 * 320 + roster::kMergedBytes));
}
BENCHMARK(BM_RosterFrame)->Arg(0)->Arg(1);

void BM_RosterMergeLine(benchmark::State& state) {
  hw::Machine pc;
  roster::Roster show(pc, roster::builtin_assets());
  roster::start_roster(show);
  for (auto _ : state) roster::merge_line(show, 100);
  state.SetBytesProcessed(state.iterations() * roster::kMergedBytes);
}
BENCHMARK(BM_RosterMergeLine);

// Takes one frame of a machine and runs `work` on it repeatedly.
template <typename Work>
struct OneFrame : hw::Host {
  benchmark::State* state = nullptr;
  Work work;
  OneFrame(benchmark::State& s, Work w) : state(&s), work(std::move(w)) {}
  void present(const hw::Frame& frame, hw::KeyInput&) override {
    for (auto _ : *state) work(frame);
    throw hw::HostStop{};
  }
};

template <typename Work>
void on_one_frame(benchmark::State& state, hw::u8 mode, Work work) {
  hw::Machine pc;
  OneFrame<Work> host(state, std::move(work));
  pc.set_video_mode(mode);
  if (mode == hw::kModeGraphics320x200) {
    pc.set_line_compare(200);
  } else {
    // A full text screen: every character code in many attributes, the cursor in the middle.
    for (hw::u16 cell = 0; cell < 2000; ++cell) {
      pc.text_screen().write(static_cast<hw::u16>(cell * 2), static_cast<hw::u8>(cell));
      pc.text_screen().write(static_cast<hw::u16>(cell * 2 + 1), static_cast<hw::u8>(cell * 7));
    }
    hw::bios_set_cursor(pc, 12, 40);
  }
  pc.set_host(&host);
  pc.run([](hw::Machine& m) { m.wait_retrace(); });
}

// The screen dump of the trace: the 400 scan lines of a split mode 13h screen.
void BM_ScanOut(benchmark::State& state) {
  std::vector<hw::u8> screen;
  on_one_frame(state, hw::kModeGraphics320x200, [&screen](const hw::Frame& frame) {
    frame.scan_out(screen);
    benchmark::DoNotOptimize(screen.data());
  });
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(hw::kScanOutBytes));
}
BENCHMARK(BM_ScanOut);

// What the monitor shows, as the window and pictures take it every frame: mode 13h (320 x
// 400) and text mode (720 x 400, every cell drawn from the font).
void BM_Picture(benchmark::State& state) {
  hw::ScreenImage screen;
  on_one_frame(state, static_cast<hw::u8>(state.range(0)), [&screen](const hw::Frame& frame) {
    frame.picture(screen);
    benchmark::DoNotOptimize(screen.indices.data());
  });
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(screen.indices.size()));
}
BENCHMARK(BM_Picture)->Arg(hw::kModeGraphics320x200)->Arg(hw::kModeText80x25);

void BM_TraceChecksum(benchmark::State& state) {
  std::vector<hw::u8> screen(hw::kScanOutBytes, 7);
  for (auto _ : state) benchmark::DoNotOptimize(host::crc32_of(screen.data(), screen.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(screen.size()));
}
BENCHMARK(BM_TraceChecksum);

// zlib's CRC-32 of the same dump, which traces used before: what the choice of library saves.
void BM_TraceChecksumZlib(benchmark::State& state) {
  std::vector<hw::u8> screen(hw::kScanOutBytes, 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc32(crc32(0L, Z_NULL, 0), screen.data(), static_cast<uInt>(screen.size())));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(screen.size()));
}
BENCHMARK(BM_TraceChecksumZlib);

// What traces do now (host::ScreenChecksum): the same value from the pixel rows that changed,
// here Arg(0) of the 200 in each frame (the roster changes about 24, the intro about 67), each
// with one byte written; the checksum compares every row with its copy and hashes the
// changed ones. Arg(1) selects the multiplication: 0 portable, 1 carry-less.
void BM_TraceChecksumIncremental(benchmark::State& state) {
  const int rows_changed = static_cast<int>(state.range(0));
  const auto multiply = state.range(1) == 0 ? host::crc32_algebra::Multiply::portable : host::crc32_algebra::Multiply::carry_less;
  if (!host::crc32_algebra::supported(multiply)) {
    state.SkipWithError("carry-less multiplication not on this processor");
    return;
  }
  hw::Machine pc;
  pc.set_video_mode(hw::kModeGraphics320x200);
  host::ScreenChecksum checksum(multiply);
  hw::u64 number = 0;
  hw::u8 value = 0;
  for (auto _ : state) {
    ++value;
    for (int row = 0; row < rows_changed; ++row) pc.vga_frame().write(static_cast<hw::u16>(row * 320 + 5), value);
    benchmark::DoNotOptimize(checksum.of(hw::Frame(number++, 0, pc.vga().latch(), pc.vga())));
  }
}
BENCHMARK(BM_TraceChecksumIncremental)->Args({0, 1})->Args({24, 1})->Args({67, 1})->Args({200, 1})->Args({67, 0});

// The window's scaler drawing a whole mode 13h frame (320 x 400, each pixel row on two scan
// lines, every pixel different from its neighbours, so every seam blends) into the 4:3 picture of a 640 x 400, a 960 x 720 and
// a 1920 x 1440 window, with each kernel (0 plain, 1 SSE2, 2 AVX2).
void BM_Scale(benchmark::State& state) {
  const auto kernel = static_cast<host::SharpScaler::Kernel>(state.range(0));
  if (!host::SharpScaler::supported(kernel)) {
    state.SkipWithError("kernel not on this processor");
    return;
  }
  const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
  hw::ScreenImage screen{hw::kGraphicsImageWidth, hw::kScreenImageHeight, {}};
  screen.indices.resize(hw::kScanOutBytes);
  for (std::size_t i = 0; i < screen.indices.size(); ++i) {
    screen.indices[i] = static_cast<hw::u8>((i % 320) * 7 + i / 640);
  }
  const auto rgb = host::dac_to_rgb(hw::default_dac_mode13());
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  host::SharpScaler scaler(kernel);
  for (auto _ : state) {
    scaler.scale(screen, rgb, width, height, out.data(), width);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_Scale)
    ->ArgNames({"kernel", "w", "h"})
    ->ArgsProduct({{0, 1, 2}, {533}, {400}})
    ->ArgsProduct({{0, 1, 2}, {960}, {720}})
    ->ArgsProduct({{0, 1, 2}, {1920}, {1440}});

// What the window does each frame, on the shows' own frames: take the changed dots, draw
// them into the picture, scale them into a 960 x 720 window. Frames 300 to 1299 of each
// program (the intro's scroller, the roster's names). Reported per frame: the time of that
// work alone, and of its first two steps; the rectangles it would send to the display and
// the pixels in them. whole_lines:1 draws each changed line whole, to show what the spans save.
struct WindowWork : hw::Host {
  static constexpr hw::u64 kFirst = 300, kLast = 1299;
  bool whole_lines = false;  // each changed line drawn whole, as when only rows were known
  hw::ScreenImage screen;
  host::SharpScaler scaler;
  std::vector<std::uint32_t> out = std::vector<std::uint32_t>(960 * 720);
  double seconds = 0, changes_seconds = 0, picture_seconds = 0, areas = 0, pixels = 0;
  void present(const hw::Frame& frame, hw::KeyInput&) override {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    hw::RowSet changed = frame.changed_rows();
    if (whole_lines) {
      hw::RowSet lines;
      for (int line = 0; line < hw::kScreenImageHeight; ++line) {
        if (changed.contains(line)) lines.insert(line);
      }
      changed = lines;
    }
    const auto changes_taken = clock::now();
    frame.picture(screen, changed);
    const auto drawn = clock::now();
    scaler.scale(screen, host::dac_to_rgb(frame.dac()), 960, 720, out.data(), 960, &changed);
    benchmark::ClobberMemory();
    if (frame.number() >= kFirst) {
      seconds += std::chrono::duration<double>(clock::now() - start).count();
      changes_seconds += std::chrono::duration<double>(changes_taken - start).count();
      picture_seconds += std::chrono::duration<double>(drawn - changes_taken).count();
      for (const auto& area : scaler.drawn()) {
        areas += 1;
        pixels += double(area.right - area.left) * (area.bottom - area.top);
      }
    }
    if (frame.number() >= kLast) throw hw::HostStop{};
  }
};

void BM_WindowFrame(benchmark::State& state) {
  const bool intro_show = state.range(0) == 0;
  WindowWork work;
  work.whole_lines = state.range(1) != 0;
  for (auto _ : state) {
    const double before = work.seconds;
    hw::Machine pc;
    pc.set_host(&work);
    if (intro_show) {
      auto blocks = std::make_unique<intro::IntroBlocks>(intro::builtin_image());
      intro::Intro show(pc, *blocks);
      pc.run([&show](hw::Machine&) { intro::run_intro(show); });
    } else {
      pc.run([](hw::Machine& m) { roster::run_roster(m); });
    }
    state.SetIterationTime(work.seconds - before);
  }
  const double frames = double(state.iterations()) * double(WindowWork::kLast - WindowWork::kFirst + 1);
  state.SetLabel(intro_show ? "intro" : "roster");
  state.counters["us_per_frame"] = work.seconds / frames * 1e6;
  state.counters["changes_us"] = work.changes_seconds / frames * 1e6;
  state.counters["picture_us"] = work.picture_seconds / frames * 1e6;
  state.counters["areas"] = work.areas / frames;
  state.counters["pixels"] = work.pixels / frames;
}
BENCHMARK(BM_WindowFrame)
    ->ArgNames({"roster", "whole_lines"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
