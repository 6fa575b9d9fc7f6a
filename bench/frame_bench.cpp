// The per-frame paths, so that a regression shows: the intro's scroller frame, the roster's
// frame and its merge, the screen scan-out and the trace checksum.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/capture.h"
#include "intro/image_file.h"
#include "intro/intro.h"
#include "roster/assets.h"
#include "roster/roster.h"

namespace {

void BM_IntroScrollFrame(benchmark::State& state) {
  hw::Machine pc;
  auto blocks = std::make_unique<intro::IntroBlocks>(intro::builtin_image());
  intro::Intro show(pc, *blocks);
  pc.set_video_mode(hw::kModeGraphics320x200);
  std::copy_n(blocks->picture_block().palette, 768, show.image.live_palette);
  show_picture(show);
  show.image.scroll_phase = static_cast<hw::u8>(show.image.glyph_width.get());
  const auto& im = show.image;
  const std::int64_t strip = (im.path_length.get() + im.glyph_width.get()) * im.glyph_height.get();
  for (auto _ : state) {
    intro::scroll_frame(show);
    intro::rotate_slots(show);
  }
  // Each frame shifts the strip once and draws its visible part.
  state.SetBytesProcessed(state.iterations() * strip * 2);
}
BENCHMARK(BM_IntroScrollFrame);

void BM_RosterFrame(benchmark::State& state) {
  hw::Machine pc;
  roster::Roster show(pc, roster::builtin_assets());
  roster::start_roster(show);
  for (auto _ : state) roster::run_frame(show);
  state.SetBytesProcessed(state.iterations() * (roster::kShownBytes + 58 * 320 + roster::kMergedBytes));
}
BENCHMARK(BM_RosterFrame);

void BM_RosterMergeLine(benchmark::State& state) {
  hw::Machine pc;
  roster::Roster show(pc, roster::builtin_assets());
  roster::start_roster(show);
  for (auto _ : state) roster::merge_line(show, 100);
  state.SetBytesProcessed(state.iterations() * roster::kMergedBytes);
}
BENCHMARK(BM_RosterMergeLine);

// Takes one frame of a machine in mode 13h with a split, then scans it out repeatedly.
struct OneFrame : hw::Host {
  std::vector<hw::u8> screen;
  benchmark::State* state = nullptr;
  void present(const hw::Frame& frame, hw::KeyInput&) override {
    for (auto _ : *state) {
      frame.scan_out(screen);
      benchmark::DoNotOptimize(screen.data());
    }
    throw hw::HostStop{};
  }
};

void BM_ScanOut(benchmark::State& state) {
  hw::Machine pc;
  OneFrame host;
  host.state = &state;
  pc.set_video_mode(hw::kModeGraphics320x200);
  pc.set_line_compare(200);
  pc.set_host(&host);
  pc.run([](hw::Machine& m) { m.wait_retrace(); });
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(hw::kScanOutBytes));
}
BENCHMARK(BM_ScanOut);

void BM_TraceChecksum(benchmark::State& state) {
  std::vector<hw::u8> screen(hw::kScanOutBytes, 7);
  for (auto _ : state) benchmark::DoNotOptimize(host::crc32_of(screen.data(), screen.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(screen.size()));
}
BENCHMARK(BM_TraceChecksum);

}  // namespace

BENCHMARK_MAIN();
