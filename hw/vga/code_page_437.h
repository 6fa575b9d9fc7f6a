// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 437: the character set of the PC's video BIOS and of DOS, as Unicode.
//
// The text screen holds one byte per character; the VGA's character generator draws every
// one of the 256 codes as a glyph, the control range 00h..1Fh and 7Fh included (smileys,
// card suits, arrows, the house). The table gives each code the Unicode character that looks
// like that glyph, so the screen can be shown in a UTF-8 terminal, the font can be made from
// any font with a Unicode map, and show sources can be typed as the characters they show.
// A library of its own (retrace_code_page), so that the hosts, the authoring tools and the
// build step that makes the text-mode font share it without depending on one another.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "hw/types.h"

namespace hw {

// 00h maps to U+0000 and FFh to U+00A0 (no-break space): both draw as an empty cell.
const std::array<char32_t, 256>& cp437_to_unicode_table();
inline char32_t cp437_to_unicode(u8 code) { return cp437_to_unicode_table()[code]; }

// The code whose glyph `c` stands for, the inverse of the table; nullopt when no code has it.
// U+0000 gives nullopt too: code 00h draws nothing and is typed as a space or a NUL byte.
std::optional<u8> cp437_from_unicode(char32_t c);

// Codes whose glyph is an empty cell (00h, 20h, FFh).
inline bool cp437_is_blank(u8 code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

// Appends `code_point` to `out` in UTF-8.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace hw
