// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/one_frame_change.h"

#include <algorithm>
#include <cstring>

namespace host {

std::array<hw::u32, 256> packed_colours(const std::array<hw::u8, 768>& rgb) {
  std::array<hw::u32, 256> colours{};
  for (int i = 0; i < 256; ++i) colours[i] = (hw::u32{rgb[i * 3]} << 16) | (hw::u32{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];
  return colours;
}

bool is_one_frame_change(const ShownScreen& before, const ShownScreen& now, const ShownScreen& after) {
  const auto a = packed_colours(before.rgb), b = packed_colours(now.rgb), c = packed_colours(after.rgb);
  const hw::ScreenImage &was_image = before.screen, &image = now.screen, &next_image = after.screen;
  const int width = image.width, height = image.height;
  if (was_image.width != width || next_image.width != width) return false;  // a mode change
  const std::size_t needed = (image.indices.size() + 1999) / 2000;
  // How far a colour may have come from: 1/80 of the width, 1/50 of the height (4 pixels
  // and 8 scan lines in mode 13h, a cell across and half a cell up or down in text mode).
  const int reach_x = width / 80, reach_y = height / 50;
  std::size_t changed = 0;
  // With the same colours before and now, a scan line of the same indices shows no change.
  const bool same_colours = before.rgb == now.rgb;
  for (int y = 0; y < height; ++y) {
    const std::size_t line = std::size_t(y) * width;
    if (same_colours && std::memcmp(was_image.indices.data() + line, image.indices.data() + line, std::size_t(width)) == 0) continue;
    for (int x = 0; x < width; ++x) {
      const std::size_t i = line + x;
      const hw::u32 was = a[was_image.indices[i]], shows = b[image.indices[i]];
      if (shows == was || c[next_image.indices[i]] != was) continue;
      bool moved = false;
      for (int v = std::max(0, y - reach_y); v <= std::min(height - 1, y + reach_y) && !moved; ++v) {
        const std::size_t row = std::size_t(v) * width;
        for (int u = std::max(0, x - reach_x); u <= std::min(width - 1, x + reach_x); ++u) {
          if (a[was_image.indices[row + u]] == shows || c[next_image.indices[row + u]] == shows) {
            moved = true;
            break;
          }
        }
      }
      if (!moved && ++changed >= needed) return true;
    }
  }
  return false;
}

}  // namespace host
