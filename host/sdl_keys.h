// SPDX-License-Identifier: GPL-3.0-or-later
// The keys of the host's keyboard as the keys of a PC keyboard.
//
// SDL names physical keys by position (USB usage codes), whatever the host's layout; the PC
// keyboard names them by scan code set 1 make codes, the cursor block, the right-hand Ctrl
// and Alt, keypad Enter and keypad slash being the extended keys that send E0h first. The map
// covers every key of the 101/102-key keyboard that a make code can name; Pause, which sends
// an E1h sequence of its own, has none.
#pragma once

#include <SDL.h>

#include <optional>

#include "hw/keyboard.h"

namespace host {

std::optional<hw::KeyCode> pc_key_for_scancode(SDL_Scancode scancode);

}  // namespace host
