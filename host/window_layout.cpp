// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/window_layout.h"

namespace host {

// Cross-multiplies to find the side that limits the picture and derives the other: 1920 x 1080
// gives 1440 x 1080 at x = 240.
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
    // Rounds up: 960 over 320 gives 3, 961 gives 4, and 0 is raised to 1.
    const int n = (size + base - 1) / base;
    return n < 1 ? 1 : n > 8 ? 8 : n;
  };
  return {cover(rect.w, screen_width), cover(rect.h, screen_height)};
}

}  // namespace host
