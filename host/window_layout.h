// SPDX-License-Identifier: GPL-3.0-or-later
// Where the screen goes in a window of any size: the largest 4:3 rectangle, with black bars
// around it, and the whole multiples of the screen its crisp scaling starts from.
#pragma once

namespace host {

// The largest 4:3 rectangle that fits in `width` x `height`, centred: x, y, w, h.
struct OutputRect {
  int x = 0, y = 0, w = 0, h = 0;
};
OutputRect fit_four_by_three(int width, int height);

// Whole multiples of a screen of `screen_width` x `screen_height` that the nearest-neighbour
// step scales to, the smallest that cover `rect` (at most 8).
struct Prescale {
  int x = 1, y = 1;
};
Prescale prescale_for(const OutputRect& rect, int screen_width, int screen_height);

}  // namespace host
