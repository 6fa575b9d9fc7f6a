// The 8 x 16 character set that text mode is drawn with: 256 glyphs in code page 437 order,
// 16 bytes each, top row first, bit 7 the leftmost pixel.
#pragma once

#include <array>

#include "hw/types.h"

namespace host {

const std::array<hw::u8, 256 * 16>& text_font();

}  // namespace host
