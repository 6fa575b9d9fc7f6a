// SPDX-License-Identifier: GPL-3.0-or-later
// Small crafted intro images for tests: a valid image with a few path columns, a short
// script and a picture whose pixels tell where they came from.
#pragma once

#include <string>
#include <vector>

#include "intro/image.h"

namespace fixtures {

struct ImageOptions {
  unsigned path_columns = 8;     // a flat path along row 100 from x = 10
  unsigned glyph_width = 4;
  unsigned glyph_height = 3;
  unsigned scroll_speed = 1;
  std::vector<intro::u8> script = {'A', 'B', intro::kCommandRestart};
};

// Picture pixel (x, y) = 1 + (x + y) % 200; palette entry n = (n % 64, (n / 4) % 64, 63 - n % 64);
// entry 0 black and 255 white. Glyph of byte v: every pixel v. The end screen shows "END" in
// the top-left corner in attribute 1Eh; the exit text is two line feed/carriage return pairs.
intro::IntroBlocks make_image(const ImageOptions& options = {});

}  // namespace fixtures
