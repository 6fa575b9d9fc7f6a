// SPDX-License-Identifier: GPL-3.0-or-later
// What the window shows: SDL and its window, open for as long as a WindowOutput lives, and the
// frame drawn into it.
//
// SDL starts first, alone (start_sdl says why). The window and its surface are then made on a
// thread of their own (4 ms at 960 x 720, most of it the surface's memory) while the machine is
// built and the show's first frames run; the first frame to be shown waits for them
// (wait_until_open). SDL's X11 and Wayland drivers take a window made on one thread and used
// on another, as long as the two never use it at once: the opening thread ends before the
// window is used. A renderer (SDL_RENDER_DRIVER) is made on the drawing thread, where its
// OpenGL context has to be current.
//
// The screen as the emulated VGA draws it (320 x 400 in mode 13h, 720 x 400 in text mode) goes
// into the window's largest 4:3 rectangle with black bars, scaled crisply: nearest neighbour
// up to a whole multiple of the screen, then linear filtering to the window's size. Two ways
// to draw it: by default the host scales into the window surface itself (host/screen_render.h),
// redrawing only the rows that changed; with SDL_RENDER_DRIVER set, through SDL's renderer and
// two textures. Either way only what changed is sent to the display.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/screen_render.h"
#include "host/window_layout.h"
#include "hw/machine.h"

namespace host {

// Why no window could be opened, in SDL's words or ours.
struct WindowFailure {
  std::string sdl_error;
};

class WindowOutput {
 public:
  // Starts SDL, then opens the window, hidden until show(), in the background. Throws
  // WindowFailure when SDL finds no display.
  explicit WindowOutput(const std::string& title);
  ~WindowOutput();
  WindowOutput(const WindowOutput&) = delete;
  WindowOutput& operator=(const WindowOutput&) = delete;

  // Waits until the window is open (at once when it is). Throws WindowFailure, then and at
  // every later call, when it could not be opened.
  void wait_until_open();
  bool is_open() const { return opened_; }

  // Takes the frame's picture (the core says which scan lines changed since the last frame),
  // without drawing it: for a frame that may be left out before the window is open.
  void take_picture(const hw::Frame& frame);
  // Whether the picture last taken is black from edge to edge.
  bool picture_is_black() const;
  // Takes the frame's picture and draws it into the window, ready for send_to_display(): only
  // the window rows showing the scan lines that changed. The window must be open.
  void prepare(const hw::Frame& frame);
  // Sends what prepare() drew to the display: the whole window, or only the rows it redrew.
  void send_to_display();

  void show();
  // No pointer over the picture. It asks the X server for a cursor of its own and waits for
  // the answer, so the host does it once the first picture is out.
  void hide_cursor();
  bool shown() const { return shown_; }
  void toggle_fullscreen();
  // Exposed, resized, moved: the next prepare() draws the whole picture again.
  void redraw_all() { window_dirty_ = true; }

 private:
  void start_sdl();
  void open_window(const std::string& title);
  void close();
  void use_window_surface();
  void create_renderer();
  void prepare_renderer(const hw::RowSet& changed);
  bool create_source_texture();
  void upload_rows(const hw::RowSet& changed, bool all_rows);
  void draw_source_scaled(int output_w, int output_h);
  void prepare_surface(const hw::RowSet& changed);
  void scale_into(SDL_Surface* surface, const OutputRect& rect, const hw::RowSet* rows);

  std::thread opening_;                  // open_window() in the background, joined by wait_until_open()
  std::optional<WindowFailure> failure_;  // why open_window() failed
  bool opened_ = false;

  bool sdl_up_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* source_ = nullptr;     // the screen, in its own size
  SDL_Texture* prescaled_ = nullptr;  // the screen at whole multiples
  SharpScaler scaler_;                // without a renderer: straight into the window surface
  SDL_Surface* shown_surface_ = nullptr;
  SDL_Surface* staging_ = nullptr;
  std::array<int, 2> output_size_{0, 0};
  std::array<int, 2> source_size_{0, 0};
  hw::ScreenImage screen_;                     // the frame now
  std::array<hw::u8, 768> rgb_{};              // and its colours
  std::vector<std::uint32_t> source_colours_;  // for the renderer: the screen in colours
  bool shown_ = false;                         // hidden until the first picture is drawn
  bool window_dirty_ = true;                   // everything must be drawn again
  bool present_whole_ = false;
  std::vector<SDL_Rect> present_rects_;
};

}  // namespace host
