// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/window_input.h"

#include "host/sdl_keys.h"

namespace host {

// Turns SDL's event queue into presses and releases for the emulated keyboard, and into flags that
// the host reads after each pump(). start_run() comes before a run and resets the restart request
// and the held keys, while a closed window stays noted for later runs. key_event() takes out the
// host's own keys before translating the rest, and held_ lets a release through only after its
// press went through.
void WindowInput::start_run(bool restart_key) {
  restart_key_ = restart_key;
  restart_key_pressed_ = false;
  held_.fill(false);
}

void WindowInput::pump(hw::KeyInput& keys, WindowOutput& output) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT:
        window_closed_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) release_all(keys);
        output.redraw_all();  // exposed, resized, moved: draw the picture again
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        key_event(event.key, keys, output);
        break;
      default:
        break;
    }
  }
}

void WindowInput::key_event(const SDL_KeyboardEvent& key, hw::KeyInput& keys, WindowOutput& output) {
  if (key.repeat != 0) return;
  const SDL_Scancode scancode = key.keysym.scancode;
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
  const bool down = key.type == SDL_KEYDOWN;
  if (down && scancode == SDL_SCANCODE_RETURN && (key.keysym.mod & KMOD_ALT) != 0) {
    output.toggle_fullscreen();
    // Marked so that Enter's release is swallowed too, even when Alt goes up first.
    host_key_[scancode] = true;
    return;
  }
  if (restart_key_ && scancode == SDL_SCANCODE_R) {
    if (down) restart_key_pressed_ = true;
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
void WindowInput::release_all(hw::KeyInput& keys) {
  for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
    if (!held_[s]) continue;
    if (const auto pc_key = pc_key_for_scancode(static_cast<SDL_Scancode>(s))) keys.release(*pc_key);
    // With the mark cleared, a release that still arrives later is dropped, not sent twice.
    held_[s] = false;
  }
  host_key_.fill(false);
}

}  // namespace host
