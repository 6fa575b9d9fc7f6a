// SPDX-License-Identifier: GPL-3.0-or-later
// End screen sources: the 80 x 25 text screen that intro leaves behind.
//
// Binary form (.bin): 4000 bytes of character and attribute pairs, row by row, character
// first, as text memory holds them; a SAUCE record behind them (with its end-of-file byte
// 1Ah and comment block) is ignored.
//
// Text form (.txt): up to 25 lines of up to 80 characters, typed as the Unicode characters
// that code page 437 draws (box drawing, shades, blocks, accented letters ...). Markup in
// braces sets the attribute of the characters that follow: {fg NAME}, {bg NAME},
// {attr 1F} (hexadecimal), {reset} (07h); {byte N} puts any character code; {{ is a
// literal "{". The attribute carries on across lines; short lines and missing rows are
// filled with spaces in the attribute in force there. The screen starts in attribute 07h.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "authoring/problems.h"
#include "hw/vga/geometry.h"

namespace authoring {

using TextScreen = std::array<unsigned char, hw::kTextScreenBytes>;

// The largest binary end screen: the screen, the end-of-file byte, a SAUCE comment block of
// its most (255) lines and the SAUCE record.
inline constexpr std::size_t kMaxEndScreenBinBytes = hw::kTextScreenBytes + 1 + 5 + 255 * 64 + 128;

// A screen of the wrong size is reported at `named_at`, the place that names `file`.
std::optional<TextScreen> read_end_screen_bin(std::string_view bytes, const std::string& file,
                                              const SourceLocation& named_at, Problems& problems);
std::optional<TextScreen> parse_end_screen_text(std::string_view text, const std::string& file, Problems& problems);

// The code whose glyph a typed character stands for: its code page 437 code, or that of the
// glyph a look-alike (Greek beta for the sharp s ...) stands for; nullopt when there is none.
std::optional<unsigned char> code_for_character(char32_t c);

}  // namespace authoring
