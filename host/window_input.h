// SPDX-License-Identifier: GPL-3.0-or-later
// What the window hears: SDL's events, each frame. Keys go to the emulated keyboard as PC
// keys (host/sdl_keys.h), pressed and released once each: the emulated keyboard repeats held
// keys itself, at the PC's own rate. Some keys are the host's and never reach the program:
// Alt+Enter toggles fullscreen, and on the watch screen R asks for the show again. Closing
// the window is noted; a window that loses the focus lets go of every key held.
#pragma once

#include <SDL.h>

#include <array>

#include "host/window_output.h"
#include "hw/machine.h"

namespace host {

class WindowInput {
 public:
  // A new machine's keyboard starts with no key down. With `restart_key`, R is the host's.
  void start_run(bool restart_key);
  // Takes every event that came since the last call.
  void pump(hw::KeyInput& keys, WindowOutput& output);

  bool window_closed() const { return window_closed_; }
  bool restart_key_pressed() const { return restart_key_pressed_; }

 private:
  void key_event(const SDL_KeyboardEvent& key, hw::KeyInput& keys, WindowOutput& output);
  void release_all(hw::KeyInput& keys);

  bool window_closed_ = false;
  bool restart_key_ = false;
  bool restart_key_pressed_ = false;
  std::array<bool, SDL_NUM_SCANCODES> held_{};
  std::array<bool, SDL_NUM_SCANCODES> host_key_{};  // down for the host: its release is the host's too
};

}  // namespace host
