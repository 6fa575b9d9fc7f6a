// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal host's picture path against libchafa's, on the same real frames: 140 frames
// of the intro's scroller and of the roster, turned into terminal cells at 80 x 24 and at
// 200 x 60. Counters: bytes written per frame, cells written per frame; and the 256-colour
// fallback's mean colour difference from 24-bit colour.
//
// - Own: area sampling to half-block pixels, then only the cells that changed (what the host
//   does); "full" draws every cell, as a terminal that was just cleared needs; "sextants"
//   samples 2 x 3 dots a cell and fits each cell's two colours and shape.
// - Chafa: the frame's picture as RGBA into a chafa canvas of the same cells, in truecolor, with the
//   upper and lower half blocks only (the same picture model) or with sextants as well
//   (2 x 3 shapes per cell), then chafa_canvas_print, which writes the whole canvas.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "host/screen_render.h"
#include "host/terminal_picture.h"
#include "intro/colour_difference.h"
#include "intro/image_file.h"
#include "intro/intro.h"
#include "roster/roster.h"

#ifdef RETRACE_HAVE_CHAFA
#include <chafa.h>
#endif

namespace {

struct Recorded {
  hw::ScreenImage picture;
  std::array<hw::u8, 768> rgb;
};

// Keeps frames [first, first + count) of a run, then stops it.
struct Recorder : hw::Host {
  hw::u64 first = 0, count = 0;
  std::vector<Recorded> frames;
  void present(const hw::Frame& frame, hw::KeyInput&) override {
    if (frame.number() >= first) {
      Recorded r;
      frame.picture(r.picture);
      r.rgb = host::dac_to_rgb(frame.dac());
      frames.push_back(std::move(r));
    }
    if (frames.size() >= count) throw hw::HostStop{};
  }
};

const std::vector<Recorded>& frames_of(bool intro) {
  static std::vector<Recorded> recorded[2];
  std::vector<Recorded>& frames = recorded[intro ? 1 : 0];
  if (frames.empty()) {
    hw::Machine pc;
    Recorder recorder;
    recorder.first = intro ? 600 : 700;  // the scroller over the picture; names rising
    recorder.count = 140;
    pc.set_host(&recorder);
    auto blocks = std::make_unique<intro::IntroBlocks>(intro::builtin_image());
    if (intro) {
      pc.run([&blocks](hw::Machine& m) {
        intro::Intro show(m, *blocks);
        intro::run_intro(show);
      });
    } else {
      pc.run([](hw::Machine& m) { roster::run_roster(m); });
    }
    frames = std::move(recorder.frames);
  }
  return frames;
}

void report(benchmark::State& state, std::size_t bytes, std::size_t cells, std::size_t frames) {
  state.counters["bytes_per_frame"] = double(bytes) / double(frames);
  state.counters["cells_per_frame"] = double(cells) / double(frames);
}

// range(0): 1 intro, 0 roster; range(1), range(2): columns, rows; range(3): 0 half blocks,
// 1 half blocks with every cell drawn, 2 sextants, 3 half blocks in the order of fewest bytes.
void BM_OwnCells(benchmark::State& state) {
  const auto& frames = frames_of(state.range(0) == 1);
  const host::CellLayout layout = host::layout_cells(int(state.range(1)), int(state.range(2)));
  const bool full = state.range(3) == 1;
  const host::CellShape shape = state.range(3) == 2 ? host::CellShape::sextants : host::CellShape::half_blocks;
  host::AreaSampler sampler;
  host::CellScreen screen;
  screen.reset(layout, host::TerminalColours::truecolor, shape);
  if (state.range(3) == 3) screen.set_order(host::CellScreen::Order::fewest_bytes);
  std::vector<std::uint32_t> pixels;
  std::string out;
  std::size_t bytes = 0, cells = 0, n = 0, i = 0;
  for (auto _ : state) {
    const Recorded& f = frames[i++ % frames.size()];
    if (full) screen.reset(layout, host::TerminalColours::truecolor, shape);
    sampler.sample(f.picture, f.rgb, layout.width * host::dots_across(shape), layout.height * host::dots_down(shape),
                   pixels);
    out.clear();
    cells += std::size_t(screen.draw(pixels, out));
    bytes += out.size();
    ++n;
    benchmark::DoNotOptimize(out.data());
  }
  report(state, bytes, cells, n);
}

#ifdef RETRACE_HAVE_CHAFA
void BM_Chafa(benchmark::State& state) {
  const auto& frames = frames_of(state.range(0) == 1);
  const host::CellLayout layout = host::layout_cells(int(state.range(1)), int(state.range(2)));
  // 0: half blocks; 1: sextants; 2: sextants from every other scan line (mode 13h's 320 x 200
  // pixels) at chafa's lowest work factor.
  const bool sextants = state.range(3) >= 1;
  const bool cheap = state.range(3) == 2;
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(symbols, sextants ? ChafaSymbolTags(CHAFA_SYMBOL_TAG_VHALF | CHAFA_SYMBOL_TAG_SEXTANT |
                                                                   CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID)
                                                 : ChafaSymbolTags(CHAFA_SYMBOL_TAG_VHALF | CHAFA_SYMBOL_TAG_SPACE));
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, layout.width, layout.height);
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
  chafa_canvas_config_set_symbol_map(config, symbols);
  if (cheap) chafa_canvas_config_set_work_factor(config, 0.0f);
  chafa_set_n_threads(static_cast<gint>(state.range(4)));
  ChafaCanvas* canvas = chafa_canvas_new(config);
  ChafaTermInfo* term = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  std::vector<hw::u8> rgba;
  std::size_t bytes = 0, n = 0, i = 0;
  for (auto _ : state) {
    const Recorded& f = frames[i++ % frames.size()];
    // The picture as RGBA: whole, or (cheapest) every other scan line, which in mode 13h
    // are the 320 x 200 pixels themselves.
    const int w = f.picture.width, h = cheap ? f.picture.height / 2 : f.picture.height;
    rgba.resize(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
      const hw::u8* line = f.picture.indices.data() + std::size_t(cheap ? 2 * y : y) * std::size_t(w);
      for (int x = 0; x < w; ++x) {
        const std::size_t e = std::size_t{line[x]} * 3, p = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
        rgba[p] = f.rgb[e];
        rgba[p + 1] = f.rgb[e + 1];
        rgba[p + 2] = f.rgb[e + 2];
        rgba[p + 3] = 255;
      }
    }
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), w, h, w * 4);
    GString* printed = chafa_canvas_print(canvas, term);
    bytes += printed->len;
    g_string_free(printed, TRUE);
    ++n;
  }
  report(state, bytes, std::size_t(layout.width) * std::size_t(layout.height) * n, n);
  chafa_term_info_unref(term);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  chafa_symbol_map_unref(symbols);
}
#endif

// The 256-colour fallback against 24-bit colour: the mean CIEDE2000 difference over every
// half-block dot of every frame, each dot's palette colour against its true colour; and, for
// the dithered fallback, over 2 x 2 blocks of dots mixed in linear light, as the eye mixes
// neighbouring dots. range(0): 1 intro, 0 roster; range(1), range(2): columns, rows;
// range(3): 0 the nearest in RGB (the fallback before), 1 the nearest in OKLab, 2 OKLab with
// ordered dithering.
int nearest_in_rgb(std::uint32_t rgb) {
  static constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};
  const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
  const auto level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
      if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
    return best;
  };
  const auto distance = [&](int cr, int cg, int cb) { return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b); };
  const int ri = level(r), gi = level(g), bi = level(b);
  const int grey_step = std::clamp(((r + g + b) / 3 - 8 + 5) / 10, 0, 23);
  const int grey = 8 + 10 * grey_step;
  return distance(grey, grey, grey) < distance(kCubeLevels[ri], kCubeLevels[gi], kCubeLevels[bi]) ? 232 + grey_step
                                                                                                   : 16 + 36 * ri + 6 * gi + bi;
}

intro::Lab lab_of_rgb(std::uint32_t c) {
  return intro::lab_of(double(c >> 16 & 0xFF) / 255, double(c >> 8 & 0xFF) / 255, double(c & 0xFF) / 255);
}

void BM_Palette256Error(benchmark::State& state) {
  const auto& frames = frames_of(state.range(0) == 1);
  const host::CellLayout layout = host::layout_cells(int(state.range(1)), int(state.range(2)));
  const int method = int(state.range(3));
  const int w = layout.width, h = layout.height * 2;
  host::AreaSampler sampler;
  std::vector<std::uint32_t> pixels;
  double dot_error = 0, block_error = 0;
  std::size_t dots = 0, blocks = 0;
  const auto linear = [](std::uint32_t c, int shift) {
    const double v = double(c >> shift & 0xFF) / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const auto srgb = [](double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; };
  for (auto _ : state) {
    for (std::size_t f = 0; f < frames.size(); f += 7) {  // every 7th of the 140 frames
      sampler.sample(frames[f].picture, frames[f].rgb, w, h, pixels);
      std::vector<std::uint32_t> shown(pixels.size());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const std::uint32_t c = pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)];
          const int n = method == 0 ? nearest_in_rgb(c) : method == 1 ? host::nearest_palette256(c) : host::palette256_at(c, x, y);
          shown[std::size_t(y) * std::size_t(w) + std::size_t(x)] = host::palette256_rgb(n);
          dot_error += intro::delta_e_2000(lab_of_rgb(c), lab_of_rgb(host::palette256_rgb(n)));
          ++dots;
        }
      for (int y = 0; y + 1 < h; y += 2)
        for (int x = 0; x + 1 < w; x += 2) {
          double want[3] = {0, 0, 0}, got[3] = {0, 0, 0};
          for (int k = 0; k < 4; ++k) {
            const std::size_t at = std::size_t(y + k / 2) * std::size_t(w) + std::size_t(x + k % 2);
            for (int ch = 0; ch < 3; ++ch) {
              want[ch] += linear(pixels[at], 16 - 8 * ch) / 4;
              got[ch] += linear(shown[at], 16 - 8 * ch) / 4;
            }
          }
          block_error += intro::delta_e_2000(intro::lab_of(srgb(want[0]), srgb(want[1]), srgb(want[2])),
                                             intro::lab_of(srgb(got[0]), srgb(got[1]), srgb(got[2])));
          ++blocks;
        }
    }
  }
  state.counters["mean_delta_e_dots"] = dot_error / double(dots);
  state.counters["mean_delta_e_2x2"] = block_error / double(blocks);
}

BENCHMARK(BM_Palette256Error)
    ->ArgNames({"intro", "columns", "rows", "method"})
    ->ArgsProduct({{1, 0}, {80}, {24}, {0, 1, 2}})
    ->ArgsProduct({{1, 0}, {200}, {60}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"intro", "columns", "rows", "variant"});
  for (int intro : {1, 0})
    for (auto [columns, rows] : {std::pair{80, 24}, std::pair{200, 60}})
      for (int variant : {0, 1, 2, 3}) b->Args({intro, columns, rows, variant});
  b->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
}

#ifdef RETRACE_HAVE_CHAFA
// range(4): chafa's worker threads (its default is one per core).
void chafa_cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"intro", "columns", "rows", "variant", "threads"});
  for (int intro : {1, 0})
    for (auto [columns, rows] : {std::pair{80, 24}, std::pair{200, 60}})
      for (int variant : {0, 1, 2})
        for (int threads : {-1, 1}) b->Args({intro, columns, rows, variant, threads});
  b->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
}
#endif

BENCHMARK(BM_OwnCells)->Apply(sizes);
#ifdef RETRACE_HAVE_CHAFA
BENCHMARK(BM_Chafa)->Apply(chafa_cases);
#endif

}  // namespace

BENCHMARK_MAIN();
