// SPDX-License-Identifier: GPL-3.0-or-later
// The character generator's font in text mode: 256 glyphs of 8 x 16 dots in code page 437
// order, 16 bytes each, top row first, bit 7 the leftmost dot. Made at build time from the
// system's console fonts by tools/text_font/text_font_builder.cpp.
#pragma once

#include <array>

#include "hw/types.h"

namespace hw {

inline constexpr std::size_t kTextFontBytes = 256 * 16;

const std::array<u8, kTextFontBytes>& text_font();

}  // namespace hw
