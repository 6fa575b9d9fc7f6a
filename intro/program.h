// SPDX-License-Identifier: GPL-3.0-or-later
// The intro as a machine program, and the keys it answers to: what the intro program, its web
// page, the retrace tool and the tests run.
#pragma once

#include <array>
#include <functional>

#include "hw/keyboard.h"
#include "hw/machine.h"
#include "intro/image.h"

namespace intro {

// The three keys the intro's keyboard filter lets through to the BIOS: Escape, keypad minus
// and keypad plus. Every other key is swallowed while the show runs.
inline constexpr std::array<hw::KeyCode, 3> kKeys{hw::keys::kEscape, hw::keys::kKeypadMinus, hw::keys::kKeypadPlus};

// The show with a given image. The show changes its blocks as it plays, so each run gets a
// fresh copy of `image`.
std::function<void(hw::Machine&)> program(const IntroBlocks& image);

}  // namespace intro
