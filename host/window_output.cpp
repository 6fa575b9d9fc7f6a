// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/window_output.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "host/screen_size.h"

namespace host {

namespace {

bool contains(const char* text, const char* part) { return text != nullptr && std::strstr(text, part) != nullptr; }

}  // namespace

WindowOutput::WindowOutput(const std::string& title) {
  try {
    start_sdl();
  } catch (...) {
    close();  // SDL goes again when it started but cannot show anything
    throw;
  }
  opening_ = std::thread([this, title] {
    try {
      open_window(title);
    } catch (const WindowFailure& failure) {
      failure_ = failure;  // wait_until_open() closes what was opened
    }
    SDL_TLSCleanup();  // what SDL kept for this thread, which it did not start itself
  });
}

WindowOutput::~WindowOutput() {
  if (opening_.joinable()) opening_.join();
  close();
}

void WindowOutput::wait_until_open() {
  if (opening_.joinable()) {
    opening_.join();
    try {
      if (!failure_ && std::getenv("SDL_RENDER_DRIVER") != nullptr) create_renderer();
      opened_ = !failure_;
    } catch (const WindowFailure& failure) {
      failure_ = failure;
    }
    if (failure_) close();
  }
  if (failure_) throw *failure_;
}

// SDL's start, before anything else runs beside it: with no session bus to connect to, D-Bus
// (which SDL asks to keep the screen saver off) forks to look for one, and a child forked
// while another thread holds a lock, such as the sanitizers' allocator's, waits for it forever.
void WindowOutput::start_sdl() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the host handles SIGINT and SIGTERM itself
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  // Without a display to name, probing SDL's drivers only adds the libraries' own complaints
  // to the one line that says what is wrong.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
      std::getenv("SDL_VIDEODRIVER") == nullptr) {
    throw WindowFailure{"no display found"};
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) throw WindowFailure{SDL_GetError()};
  sdl_up_ = true;
  // With no display at all SDL falls back on drivers that show nothing; only a user who
  // names one in SDL_VIDEODRIVER gets it.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !contains(requested, driver)) {
    throw WindowFailure{std::string("no display found (only SDL's ") + driver + " driver started)"};
  }
}

// On the opening thread: the window, and the window surface unless a renderer is asked for.
void WindowOutput::open_window(const std::string& title) {
  int width = kScreenBaseWidth, height = kScreenBaseHeight;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    // Smaller screens get the largest 4:3 window that leaves a margin.
    const OutputRect fit = fit_four_by_three(usable.w * 9 / 10, usable.h * 9 / 10);
    if (fit.w < width) {
      width = fit.w;
      height = fit.h;
    }
  }
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) throw WindowFailure{SDL_GetError()};
  SDL_SetWindowMinimumSize(window_, kScreenSmallestWidth, kScreenSmallestHeight);
  if (std::getenv("SDL_RENDER_DRIVER") == nullptr) use_window_surface();
}

void WindowOutput::close() {
  if (staging_ != nullptr) SDL_FreeSurface(staging_);
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  if (source_ != nullptr) SDL_DestroyTexture(source_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (sdl_up_) SDL_Quit();
  staging_ = nullptr;
  prescaled_ = source_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  sdl_up_ = false;
}

// The host scales into the window's own surface itself, in one pass, redrawing only the
// rows that changed: about 6% of a core at 960 x 720. It asks SDL for no renderer, because
// finding out whether one would draw on the graphics processor means creating an OpenGL
// context, and under a display without one (Xvfb's llvmpipe) that alone costs 75 MB and
// 100 ms before the first frame, while OpenGL on the processor then costs ten times the
// surface path. SDL_RENDER_DRIVER, when the user sets it, is SDL's to follow (create_renderer).
void WindowOutput::use_window_surface() {
  // The window surface itself, not one that SDL emulates through OpenGL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) throw WindowFailure{SDL_GetError()};
  // Under X the surface is new shared memory, whose first touch costs a page fault per 4 KB: 4 ms
  // at 960 x 720, all before the first picture. Asked for at once, the pages cost about half.
  // Kernels before 5.14 refuse and fault them in as before.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(surface->pixels);
  const auto end = first + std::size_t(surface->pitch) * std::size_t(surface->h);
  if (surface->pixels != nullptr) {
    madvise(reinterpret_cast<void*>(first & ~(page - 1)), end - (first & ~(page - 1)), MADV_POPULATE_WRITE);
  }
}

void WindowOutput::create_renderer() {
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) throw WindowFailure{SDL_GetError()};
}

void WindowOutput::show() {
  if (!shown_) SDL_ShowWindow(window_);
  shown_ = true;
}

void WindowOutput::toggle_fullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, fullscreen ? 0u : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
  window_dirty_ = true;
}

bool WindowOutput::picture_is_black() const {
  std::array<bool, 256> black{};
  for (std::size_t i = 0; i < black.size(); ++i) black[i] = (rgb_[i * 3] | rgb_[i * 3 + 1] | rgb_[i * 3 + 2]) == 0;
  for (const hw::u8 index : screen_.indices) {
    if (!black[index]) return false;
  }
  return true;
}

void WindowOutput::take_picture(const hw::Frame& frame) {
  // screen_ holds the last frame's picture, the one the changes are relative to.
  frame.picture(screen_, frame.changed_rows());
  rgb_ = dac_to_rgb(frame.dac());
}

void WindowOutput::prepare(const hw::Frame& frame) {
  const hw::RowSet changed = frame.changed_rows();
  take_picture(frame);
  if (renderer_ == nullptr) prepare_surface(changed);
  else prepare_renderer(changed);
}

void WindowOutput::prepare_renderer(const hw::RowSet& changed) {
  int output_w = 0, output_h = 0;
  SDL_GetRendererOutputSize(renderer_, &output_w, &output_h);
  const bool same_layout = output_w == output_size_[0] && output_h == output_size_[1];
  const bool same_source = source_ != nullptr && screen_.width == source_size_[0] && screen_.height == source_size_[1];
  if (changed.empty() && same_layout && same_source && !window_dirty_) return;
  if (!same_source && !create_source_texture()) return;
  upload_rows(changed, !same_source || window_dirty_);
  draw_source_scaled(output_w, output_h);
  present_whole_ = true;
  window_dirty_ = false;
}

// A texture the size of the screen: 320 x 400 in mode 13h, 720 x 400 in text mode.
bool WindowOutput::create_source_texture() {
  if (source_ != nullptr) SDL_DestroyTexture(source_);
  source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screen_.width,
                              screen_.height);
  if (source_ == nullptr) {
    window_dirty_ = true;
    return false;
  }
  SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
  source_size_ = {screen_.width, screen_.height};
  output_size_ = {0, 0};  // the prescaled texture follows the screen's size too
  return true;
}

// The changed rows (or all of them) in colours, sent to the texture a run of rows at a time.
void WindowOutput::upload_rows(const hw::RowSet& changed, bool all_rows) {
  const std::array<std::uint32_t, 256> colours = argb_pixels(rgb_);
  const std::size_t width = static_cast<std::size_t>(screen_.width);
  source_colours_.resize(width * static_cast<std::size_t>(screen_.height));
  for (int y = 0; y < screen_.height;) {
    if (!all_rows && !changed.contains(y)) {
      ++y;
      continue;
    }
    const int first = y;
    for (; y < screen_.height && (all_rows || changed.contains(y)); ++y) {
      const hw::u8* source = screen_.indices.data() + width * static_cast<std::size_t>(y);
      std::uint32_t* row = source_colours_.data() + width * static_cast<std::size_t>(y);
      for (std::size_t x = 0; x < width; ++x) row[x] = colours[source[x]];
    }
    const SDL_Rect rows{0, first, screen_.width, y - first};
    SDL_UpdateTexture(source_, &rows, source_colours_.data() + width * static_cast<std::size_t>(first),
                      static_cast<int>(width * 4));
  }
}

// The texture into the window's 4:3 rectangle, through the prescaled one where the renderer
// has render targets.
void WindowOutput::draw_source_scaled(int output_w, int output_h) {
  const OutputRect rect = fit_four_by_three(output_w, output_h);
  const Prescale scale = prescale_for(rect, source_size_[0], source_size_[1]);
  if (output_w != output_size_[0] || output_h != output_size_[1] || prescaled_ == nullptr) {
    output_size_ = {output_w, output_h};
    if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
    prescaled_ = nullptr;
    if (SDL_RenderTargetSupported(renderer_)) {
      prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     source_size_[0] * scale.x, source_size_[1] * scale.y);
      if (prescaled_ != nullptr) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    }
  }

  SDL_Texture* shown = source_;
  if (prescaled_ != nullptr) {
    // Nearest neighbour to whole multiples, then linear filtering to the window: sharp at
    // whole-number scales, evenly soft edges in between.
    SDL_SetRenderTarget(renderer_, prescaled_);
    SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    shown = prescaled_;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect destination{rect.x, rect.y, rect.w, rect.h};
  SDL_RenderCopy(renderer_, shown, nullptr, &destination);
}

void WindowOutput::prepare_surface(const hw::RowSet& changed) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after each resize
  if (surface == nullptr) {
    window_dirty_ = true;
    return;
  }
  const bool same_layout = surface == shown_surface_ && surface->w == output_size_[0] && surface->h == output_size_[1];
  // The surface keeps what it showed: at the same size only the changed rows are drawn.
  const bool redraw_all = !same_layout || window_dirty_;
  if (!redraw_all && changed.empty()) return;
  if (redraw_all) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    shown_surface_ = surface;
    output_size_ = {surface->w, surface->h};
  }
  window_dirty_ = false;
  const OutputRect rect = fit_four_by_three(surface->w, surface->h);
  if (rect.w <= 0 || rect.h <= 0) return;
  scale_into(surface, rect, redraw_all ? nullptr : &changed);
  if (window_dirty_) return;  // the surface could not be drawn on
  if (redraw_all) {
    present_whole_ = true;
    return;
  }
  for (const SharpScaler::Area& area : scaler_.drawn()) {
    present_rects_.push_back(SDL_Rect{rect.x + area.left, rect.y + area.top, area.right - area.left, area.bottom - area.top});
  }
}

// The screen scaled into `rect` of the window surface: straight in where the surface has the
// scaler's pixel format, else through a staging surface that SDL converts. Sets window_dirty_
// when it cannot draw.
void WindowOutput::scale_into(SDL_Surface* surface, const OutputRect& rect, const hw::RowSet* rows) {
  const Uint32 format = surface->format->format;
  if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
      window_dirty_ = true;
      return;
    }
    const int pitch = surface->pitch / 4;
    auto* origin = static_cast<std::uint32_t*>(surface->pixels) + std::ptrdiff_t{pitch} * rect.y + rect.x;
    scaler_.scale(screen_, rgb_, rect.w, rect.h, origin, pitch, rows);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return;
  }
  if (staging_ == nullptr || staging_->w != rect.w || staging_->h != rect.h) {
    if (staging_ != nullptr) SDL_FreeSurface(staging_);
    staging_ = SDL_CreateRGBSurfaceWithFormat(0, rect.w, rect.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (staging_ == nullptr) {
      window_dirty_ = true;
      return;
    }
    rows = nullptr;
  }
  scaler_.scale(screen_, rgb_, rect.w, rect.h, static_cast<std::uint32_t*>(staging_->pixels), staging_->pitch / 4, rows);
  SDL_Rect destination{rect.x, rect.y, rect.w, rect.h};
  SDL_BlitSurface(staging_, nullptr, surface, &destination);
}

void WindowOutput::send_to_display() {
  if (renderer_ != nullptr) {
    if (present_whole_) SDL_RenderPresent(renderer_);
  } else if (present_whole_) {
    SDL_UpdateWindowSurface(window_);
  } else if (!present_rects_.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, present_rects_.data(), static_cast<int>(present_rects_.size()));
  }
  present_whole_ = false;
  present_rects_.clear();
}

void WindowOutput::hide_cursor() { SDL_ShowCursor(SDL_DISABLE); }

}  // namespace host
