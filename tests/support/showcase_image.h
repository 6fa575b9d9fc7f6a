// SPDX-License-Identifier: GPL-3.0-or-later
// A show that uses every transition and every script command, built over a base image (its
// font, picture, path and end screen): the crafted example for looking at the engine at work.
#pragma once

#include <string>
#include <vector>

#include "intro/image.h"

namespace fixtures {

struct ShowcaseEffects {
  intro::u8 pre_effect = 2;
  intro::u8 intro_effect = 2;
  intro::u8 exit_effect = 3;
};

// The script: text with speed changes, a pause at speed 0, two palette rotations over the
// glyph colours 237..249, a pop that freezes one, a pop that restores the other, and copies
// that recolour the text with the picture's entries 1..7 and give it its own colours back. Slides step 4 in and 8 out; tiles
// come in as a diagonal sweep from the top left and leave in a scattered order.
std::vector<intro::u8> showcase_script();
intro::IntroBlocks make_showcase(const intro::IntroBlocks& base, const ShowcaseEffects& effects);

}  // namespace fixtures
