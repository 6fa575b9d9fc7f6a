#include "host/window.h"

#include <SDL.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/present_stats.h"
#include "host/run_end.h"
#include "host/screen_render.h"
#include "host/sdl_keys.h"
#include "host/stop_signals.h"
#include "io/printable.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 720;
// A host that has fallen this far behind the virtual clock (a suspended process, a slow
// drawing) takes the frame's time as now instead of racing through frames to catch up.
constexpr auto kReanchorAfter = std::chrono::milliseconds(100);
// A show's first frames can be wholly black: the intro and the roster set their mode, and their
// picture arrives only after the first retrace. A window not yet shown stays hidden over up to
// this many such frames (a tenth of a second), so that it appears with the show's first
// picture; the pacing then runs on from the frame it appears with.
constexpr int kBlankStartFrames = 7;

bool contains(const char* text, const char* part) { return text != nullptr && std::strstr(text, part) != nullptr; }

struct WindowFailure {
  std::string sdl_error;
};

class WindowHost : public hw::Host {
 public:
  WindowHost(const WindowRun& run, PresentStats* stats) : stats_(stats) {
    try {
      open(run.title);
    } catch (...) {
      close();  // a half-opened window goes again, and SDL with it
      throw;
    }
  }

  ~WindowHost() override { close(); }
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // The next frame is a run's first: it is shown at once, and the pacing runs on from it.
  void start_clock() { first_frame_of_run_ = true; }

  // For a ProgramScreen run: R becomes a host key, `interrupt` is asked every frame, and
  // `on_first_frame` hears when the first frame has been shown.
  void watch_run(const std::function<bool()>* interrupt, const std::function<void()>* on_first_frame) {
    watching_ = true;
    interrupt_ = interrupt;
    on_first_frame_ = on_first_frame;
    restart_key_ = interrupted_ = false;
    frames_shown_ = 0;
    held_.fill(false);  // the new machine's keyboard starts with no key down
  }
  bool restart_key_pressed() const { return restart_key_; }
  bool interrupted() const { return interrupted_; }
  bool window_closed() const { return window_closed_; }

 private:
  void open(const std::string& title) {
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

    int width = kDefaultWidth, height = kDefaultHeight;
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
    SDL_SetWindowMinimumSize(window_, 320, 240);
    create_renderer();
    if (renderer_ == nullptr && SDL_GetWindowSurface(window_) == nullptr) {
      throw WindowFailure{SDL_GetError()};
    }
    SDL_ShowCursor(SDL_DISABLE);
  }

  void close() {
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

 public:
  void present(const hw::Frame& frame, hw::KeyInput& keys) override {
    if (StopSignals::caught() != 0) throw hw::HostStop{};
    prepare(frame);
    const bool held_back = first_frame_of_run_ && !window_shown_ && holds_back_blank(frame);
    if (held_back) {
      // Nothing to show yet; the window stays hidden.
    } else if (first_frame_of_run_) {
      // The window appears with its first frame already in it, as soon as that frame is
      // drawn, and the pacing runs on from that moment.
      if (!window_shown_) SDL_ShowWindow(window_);
      window_shown_ = true;
      first_frame_of_run_ = false;
      send_to_display();
      log_present();
      anchor_ = Clock::now() - std::chrono::nanoseconds(frame.t_ns());
    } else {
      // Show the frame when the wall clock reaches its virtual time.
      const auto due = anchor_ + std::chrono::nanoseconds(frame.t_ns());
      const auto now = Clock::now();
      if (now - due > kReanchorAfter) anchor_ = now - std::chrono::nanoseconds(frame.t_ns());
      else if (due > now) std::this_thread::sleep_until(due);
      send_to_display();
      log_present();
    }

    if (!held_back && ++frames_shown_ == 1 && on_first_frame_ != nullptr && *on_first_frame_) (*on_first_frame_)();

    pump_events(keys);
    if (window_closed_ || StopSignals::caught() != 0 || restart_key_) throw hw::HostStop{};
    if (interrupt_ != nullptr && *interrupt_ && (*interrupt_)()) {
      interrupted_ = true;
      throw hw::HostStop{};
    }
  }

 private:
  void log_present() {
    if (stats_ != nullptr) stats_->note_present();
  }

  // The host scales into the window's own surface itself, in one pass, redrawing only the
  // rows that changed: about 6% of a core at 960 x 720. It asks SDL for no renderer, because
  // finding out whether one would draw on the graphics processor means creating an OpenGL
  // context, and under a display without one (Xvfb's llvmpipe) that alone costs 75 MB and
  // 100 ms before the first frame, while OpenGL on the processor then costs ten times the
  // surface path. SDL_RENDER_DRIVER, when the user sets it, is SDL's to follow.
  void create_renderer() {
    if (std::getenv("SDL_RENDER_DRIVER") != nullptr) {
      renderer_ = SDL_CreateRenderer(window_, -1, 0);
      if (renderer_ == nullptr) throw WindowFailure{SDL_GetError()};
      return;
    }
    // The window surface itself, not one that SDL emulates through OpenGL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }

  // Whether this frame, drawn but not shown, is black from edge to edge and may be left out
  // (kBlankStartFrames).
  bool holds_back_blank(const hw::Frame& frame) {
    if (blank_frames_held_ >= kBlankStartFrames) return false;
    const auto rgb = dac_to_rgb(frame.dac());
    std::array<bool, 256> black{};
    for (std::size_t i = 0; i < black.size(); ++i) black[i] = (rgb[i * 3] | rgb[i * 3 + 1] | rgb[i * 3 + 2]) == 0;
    for (const hw::u8 index : screen_.indices) {
      if (!black[index]) return false;
    }
    ++blank_frames_held_;
    return true;
  }

  // Turns the frame into the picture behind the window, ready to be presented. The core says
  // which scan lines changed since the last frame; only the window rows showing them are
  // drawn and sent to the display.
  void prepare(const hw::Frame& frame) {
    // screen_ holds the last frame's picture, the one the changes are relative to.
    const hw::RowSet changed = frame.changed_rows();
    frame.picture(screen_, changed);
    const auto rgb = dac_to_rgb(frame.dac());
    if (renderer_ == nullptr) prepare_surface(changed, rgb);
    else prepare_renderer(changed, rgb);
  }

  void prepare_renderer(const hw::RowSet& changed, const std::array<hw::u8, 768>& rgb) {
    int output_w = 0, output_h = 0;
    SDL_GetRendererOutputSize(renderer_, &output_w, &output_h);
    const bool same_layout = output_w == output_size_[0] && output_h == output_size_[1];
    const bool same_source = source_ != nullptr && screen_.width == source_size_[0] && screen_.height == source_size_[1];
    if (changed.empty() && same_layout && same_source && !window_dirty_) return;
    if (!same_source && !create_source_texture()) return;
    upload_rows(changed, rgb, !same_source || window_dirty_);
    draw_source_scaled(output_w, output_h);
    present_whole_ = true;
    window_dirty_ = false;
  }

  // A texture the size of the screen: 320 x 400 in mode 13h, 720 x 400 in text mode.
  bool create_source_texture() {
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
  void upload_rows(const hw::RowSet& changed, const std::array<hw::u8, 768>& rgb, bool all_rows) {
    const std::array<std::uint32_t, 256> colours = argb_pixels(rgb);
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
  void draw_source_scaled(int output_w, int output_h) {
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

  void prepare_surface(const hw::RowSet& changed, const std::array<hw::u8, 768>& rgb) {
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
    const hw::RowSet* rows = redraw_all ? nullptr : &changed;
    const Uint32 format = surface->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
      if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        window_dirty_ = true;
        return;
      }
      const int pitch = surface->pitch / 4;
      auto* origin = static_cast<std::uint32_t*>(surface->pixels) + std::ptrdiff_t{pitch} * rect.y + rect.x;
      scaler_.scale(screen_, rgb, rect.w, rect.h, origin, pitch, rows);
      if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    } else {
      // Another pixel format: scale into a staging surface and let SDL convert.
      if (staging_ == nullptr || staging_->w != rect.w || staging_->h != rect.h) {
        if (staging_ != nullptr) SDL_FreeSurface(staging_);
        staging_ = SDL_CreateRGBSurfaceWithFormat(0, rect.w, rect.h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (staging_ == nullptr) {
          window_dirty_ = true;
          return;
        }
        rows = nullptr;
      }
      scaler_.scale(screen_, rgb, rect.w, rect.h, static_cast<std::uint32_t*>(staging_->pixels), staging_->pitch / 4,
                    rows);
      SDL_Rect destination{rect.x, rect.y, rect.w, rect.h};
      SDL_BlitSurface(staging_, nullptr, surface, &destination);
    }
    if (redraw_all) {
      present_whole_ = true;
      return;
    }
    for (const SharpScaler::Area& area : scaler_.drawn()) {
      present_rects_.push_back(SDL_Rect{rect.x + area.left, rect.y + area.top, area.right - area.left, area.bottom - area.top});
    }
  }

  // Sends what prepare drew to the display: the whole window, or only the rows it redrew.
  void send_to_display() {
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

  void pump_events(hw::KeyInput& keys) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      switch (event.type) {
        case SDL_QUIT:
          window_closed_ = true;
          break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) release_all(keys);
          window_dirty_ = true;  // exposed, resized, moved: draw the picture again
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          key_event(event.key, keys);
          break;
        default:
          break;
      }
    }
  }

  void key_event(const SDL_KeyboardEvent& key, hw::KeyInput& keys) {
    // The emulated keyboard repeats held keys itself, at the PC's own rate.
    if (key.repeat != 0) return;
    const SDL_Scancode scancode = key.keysym.scancode;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
    const bool down = key.type == SDL_KEYDOWN;
    if (down && scancode == SDL_SCANCODE_RETURN && (key.keysym.mod & KMOD_ALT) != 0) {
      const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
      SDL_SetWindowFullscreen(window_, fullscreen ? 0u : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
      host_key_[scancode] = true;  // its release belongs to the host too
      window_dirty_ = true;
      return;
    }
    if (watching_ && scancode == SDL_SCANCODE_R) {
      if (down) restart_key_ = true;
      return;
    }
    if (!down && host_key_[scancode]) {
      host_key_[scancode] = false;
      return;
    }
    const auto pc_key = pc_key_for_scancode(scancode);
    if (!pc_key) return;
    if (down) {
      if (!held_[scancode]) keys.press(*pc_key);
      held_[scancode] = true;
    } else if (held_[scancode]) {
      keys.release(*pc_key);
      held_[scancode] = false;
    }
  }

  // A window that loses the focus gets no more releases: let go of everything held, so no
  // key stays down and repeats in the program.
  void release_all(hw::KeyInput& keys) {
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
      if (!held_[s]) continue;
      if (const auto pc_key = pc_key_for_scancode(static_cast<SDL_Scancode>(s))) keys.release(*pc_key);
      held_[s] = false;
    }
    host_key_.fill(false);
  }

  PresentStats* stats_;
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
  hw::ScreenImage screen_;                    // the frame now
  std::vector<std::uint32_t> source_colours_;  // for the renderer: the screen in colours
  bool window_shown_ = false;                 // hidden until the first picture is drawn
  int blank_frames_held_ = 0;                 // black frames left out before it
  bool first_frame_of_run_ = true;
  bool window_dirty_ = true;                  // everything must be drawn again
  bool present_whole_ = false;
  std::vector<SDL_Rect> present_rects_;
  bool window_closed_ = false;
  bool watching_ = false;
  bool restart_key_ = false;
  bool interrupted_ = false;
  const std::function<bool()>* interrupt_ = nullptr;
  const std::function<void()>* on_first_frame_ = nullptr;
  hw::u64 frames_shown_ = 0;
  std::array<bool, SDL_NUM_SCANCODES> held_{};
  std::array<bool, SDL_NUM_SCANCODES> host_key_{};
  Clock::time_point anchor_;  // when frame time 0 is on the steady clock
};

}  // namespace

OutputRect fit_four_by_three(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  OutputRect r;
  if (static_cast<long>(width) * 3 <= static_cast<long>(height) * 4) {
    r.w = width;
    r.h = static_cast<int>(static_cast<long>(width) * 3 / 4);
  } else {
    r.h = height;
    r.w = static_cast<int>(static_cast<long>(height) * 4 / 3);
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

Prescale prescale_for(const OutputRect& rect, int screen_width, int screen_height) {
  auto cover = [](int size, int base) {
    const int n = (size + base - 1) / base;
    return n < 1 ? 1 : n > 8 ? 8 : n;
  };
  return {cover(rect.w, screen_width), cover(rect.h, screen_height)};
}

int run_in_window(const WindowRun& run, const std::function<void(hw::Machine&)>& program,
                  const std::function<std::optional<int>()>& without_display) {
  std::optional<PresentStats> stats;
  if (!run.stats_path.empty()) {
    std::string reason;
    stats = PresentStats::open(run.stats_path, run.inputs, reason);
    if (!stats) {
      std::fprintf(stderr, "%s: %s\n", run.program_name.c_str(), reason.c_str());
      return 1;
    }
  }

  StopSignals signals;
  hw::Machine machine(run.profile);
  std::optional<hw::u8> exit_code;
  {
    std::optional<WindowHost> host;
    try {
      host.emplace(run, stats ? &*stats : nullptr);
    } catch (const WindowFailure& failure) {
      if (without_display) {
        stats.reset();  // the other way writes its own
        if (const auto code = without_display()) return *code;
      }
      std::fprintf(stderr, "%s: cannot open a window: %s; set DISPLAY or run under xvfb-run\n",
                   run.program_name.c_str(), io::printable(failure.sdl_error).c_str());
      return 1;
    }
    machine.set_host(&*host);
    host->start_clock();
    exit_code = machine.run(program);
    machine.set_host(nullptr);
  }  // the window closes here, before the console is drawn
  if (stats) {
    if (const std::string failure = stats->finish(); !failure.empty()) {
      std::fprintf(stderr, "%s: %s\n", run.program_name.c_str(), failure.c_str());
      return 1;
    }
  }

  return finish_on_console(run.program_name, machine, exit_code, StopSignals::caught());
}

void run_then_hold_last_screen(hw::Machine& machine, const std::function<void(hw::Machine&)>& program) {
  if (!machine.run(program)) return;  // the host stopped it
  machine.run([](hw::Machine& pc) {
    for (;;) pc.wait_retrace();
  });
}

struct WindowSession::Parts {
  StopSignals signals;
  std::optional<WindowHost> host;
};

WindowSession::WindowSession(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
WindowSession::~WindowSession() = default;

std::unique_ptr<WindowSession> WindowSession::open(const WindowRun& run, std::string& error) {
  auto parts = std::make_unique<Parts>();
  try {
    parts->host.emplace(run, nullptr);
  } catch (const WindowFailure& failure) {
    error = "cannot open a window: " + failure.sdl_error + "; set DISPLAY or run under xvfb-run";
    return nullptr;
  }
  return std::unique_ptr<WindowSession>(new WindowSession(std::move(parts)));
}

RunOutcome WindowSession::run(const std::function<void(hw::Machine&)>& program, const std::function<bool()>& interrupt,
                              const std::function<void()>& on_first_frame) {
  WindowHost& host = *parts_->host;
  hw::Machine machine{hw::MachineProfile{}};
  machine.set_host(&host);
  host.watch_run(&interrupt, &on_first_frame);
  host.start_clock();
  run_then_hold_last_screen(machine, program);
  machine.set_host(nullptr);
  if (const int number = StopSignals::caught(); number != 0) return {RunEnd::signalled, number};
  if (host.window_closed()) return {RunEnd::window_closed, 0};
  if (host.restart_key_pressed()) return {RunEnd::restart_key, 0};
  return {RunEnd::interrupted, 0};
}

}  // namespace host
