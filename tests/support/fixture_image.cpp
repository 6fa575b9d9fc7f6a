// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/fixture_image.h"

#include <algorithm>
#include <cstring>

namespace fixtures {

using intro::u16;
using intro::u8;

intro::IntroBlocks make_image(const ImageOptions& options) {
  intro::IntroBlocks blocks;
  intro::IntroImage& im = blocks.fields();
  intro::set_start_state(im);
  std::memcpy(im.banner, "retrace test fixture", 20);
  im.pre_effect = 1;
  im.intro_effect = 1;
  im.exit_effect = 1;
  im.slide_in_step.set(1);
  im.slide_out_step.set(1);
  im.glyph_width.set(static_cast<u16>(options.glyph_width));
  im.glyph_height.set(static_cast<u16>(options.glyph_height));
  im.scroll_speed.set(static_cast<u16>(options.scroll_speed));
  // The glyph of byte value v sits at sheet column (v % 16) * 16, row (v / 16) * 3, and every
  // one of its pixels carries v, so a strip pixel tells which glyph it came from.
  for (unsigned v = 0; v < 256; ++v) {
    const unsigned x = (v % 16) * 16, y = (v / 16) * 3;
    im.glyph_offset[v].set(static_cast<u16>(y * 320 + x));
  }
  for (unsigned v = 0; v < 256; ++v) {
    const unsigned origin = im.glyph_offset[v].get();
    for (unsigned r = 0; r < 3; ++r) {
      for (unsigned c = 0; c < 16; ++c) blocks.font.set_byte(static_cast<u16>(origin + r * 320 + c), static_cast<u8>(v));
    }
  }
  std::copy(options.script.begin(), options.script.end(), im.script);
  im.end_screen_size.set(4000);
  for (unsigned i = 0; i < 4000; i += 2) {
    im.end_screen[i] = ' ';
    im.end_screen[i + 1] = 0x07;
  }
  std::memcpy(im.end_screen, "E\x1E" "N\x1E" "D\x1E", 6);
  const u8 exit_text[] = {0x0A, 0x0D, 0x0A, 0x0D, '$', '$', '$', '$'};
  std::copy(std::begin(exit_text), std::end(exit_text), im.exit_text);
  im.row_delta[0].set(0);
  for (unsigned r = 1; r < intro::kMaxGlyphHeight; ++r) im.row_delta[r].set(320);
  im.path_length.set(static_cast<u16>(options.path_columns));
  for (unsigned c = 0; c < options.path_columns; ++c) im.path[c].set(static_cast<u16>(100 * 320 + 10 + c));

  intro::PictureBlock& picture = blocks.picture_block();
  for (unsigned n = 0; n < 256; ++n) {
    picture.palette[n * 3] = static_cast<u8>(n % 64);
    picture.palette[n * 3 + 1] = static_cast<u8>((n / 4) % 64);
    picture.palette[n * 3 + 2] = static_cast<u8>(63 - n % 64);
  }
  std::fill_n(picture.palette, 3, u8{0});
  std::fill_n(picture.palette + 765, 3, u8{63});
  for (unsigned y = 0; y < 200; ++y) {
    for (unsigned x = 0; x < 320; ++x) picture.pixels[y * 320 + x] = static_cast<u8>(1 + (x + y) % 200);
  }
  return blocks;
}

}  // namespace fixtures
