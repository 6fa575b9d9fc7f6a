// SPDX-License-Identifier: GPL-3.0-or-later
// The floor: a bare SDL2 program that opens the same window as the programs and presents a
// 320 x 200 frame at 70.086 Hz with the same pacing (sleeping on the steady clock) and the
// same crisp 4:3 scaling into the window surface, and does nothing else. What it costs is
// what presenting costs.
//   floor SECONDS [STATS_FILE [WIDTH HEIGHT]]   (the window's size, 960 x 720 unless given)
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "host/screen_render.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  std::FILE* stats = argc > 2 ? std::fopen(argv[2], "w") : nullptr;
  const int window_width = argc > 4 ? std::atoi(argv[3]) : 960;
  const int window_height = argc > 4 ? std::atoi(argv[4]) : 720;
  // As the window host does: the window surface is ours, not an OpenGL texture behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window_width, window_height,
                       SDL_WINDOW_RESIZABLE);
  if (!window) {
    std::fprintf(stderr, "floor: %s\n", SDL_GetError());
    return 1;
  }
  // A 320 x 200 frame as the VGA shows it (each pixel row on two of the 400 scan lines), in
  // the colours of a default palette.
  hw::ScreenImage screen{hw::kGraphicsImageWidth, hw::kScreenImageHeight, {}};
  screen.indices.resize(std::size_t(screen.width) * std::size_t(screen.height));
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) screen.indices[std::size_t(y) * std::size_t(screen.width) + std::size_t(x)] = static_cast<hw::u8>((x + y / 2) & 0xFF);
  }
  const auto rgb = host::dac_to_rgb(hw::default_dac_mode13());
  host::SharpScaler scaler;

  using clock = std::chrono::steady_clock;
  const auto period = std::chrono::nanoseconds(14'268'123);  // 449 lines of 800 dots at 25.175 MHz
  const auto start = clock::now();
  const long frames = static_cast<long>(seconds * 70.086);
  for (long n = 0; n < frames; ++n) {
    std::this_thread::sleep_until(start + n * period);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) n = frames;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) break;
    int w = surface->w, h = surface->h;
    int rw = w, rh = w * 3 / 4;
    if (rh > h) {
      rh = h;
      rw = h * 4 / 3;
    }
    SDL_LockSurface(surface);
    auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
    const int pitch = surface->pitch / 4;
    scaler.scale(screen, rgb, rw, rh, pixels + ((h - rh) / 2) * pitch + (w - rw) / 2, pitch);
    SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window);
    if (stats) {
      const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
      std::fprintf(stats, "%lld\n", static_cast<long long>(wall.count()));
    }
  }
  if (stats) std::fclose(stats);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
