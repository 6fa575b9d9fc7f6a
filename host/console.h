// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal the program was started from, as the DOS console.
//
// While the window shows the emulated screen the terminal stays untouched. When the program
// has ended, the host draws into the terminal what it left on the 80 x 25 text screen, so the
// shell prompt comes back where the DOS prompt would, below the end screen:
//
// - Rows 0 up to the higher of the last row that is not blank and the cursor's row. A row is
//   blank when each of its cells shows an empty glyph on black; trailing blank cells of a
//   row are left out. (Drawing stops no earlier than the cursor's row, so a screen whose
//   cursor stands above its last text loses nothing: the text is drawn and the cursor is
//   moved back up onto it, as DOS would leave the prompt.)
// - Each character as the Unicode equivalent of its code page 437 glyph, in the colours of
//   its attribute taken from the DAC through the attribute palette: 24-bit colour where the
//   terminal has it, otherwise the nearest of the 16 ANSI colours. Black is sent as black,
//   never left to the terminal's default colours, so the text reads on a light background
//   as on a dark one.
// - Then the terminal cursor goes to the emulated cursor's cell, colours reset.
// When standard output is no terminal the same rows go out as plain UTF-8 text (trailing
// blanks trimmed) followed by blank lines down to the cursor's row.
#pragma once

#include <array>
#include <span>
#include <string>

#include "hw/types.h"

namespace host {

enum class ConsoleOutput { plain, ansi16, truecolor };

// What a terminal can show: plain text when it is none; 24-bit colour when COLORTERM says
// "truecolor" or "24bit"; the 16 ANSI colours otherwise.
ConsoleOutput console_output_for(bool is_terminal, const char* colorterm);

// Whether the terminal should get colour at all: not when NO_COLOR is set to anything but the
// empty string, nor when TERM is "dumb" (such a terminal gets the plain rows, same layout).
bool colour_wanted(const char* term, const char* no_color);

// The text screen (80 x 25 character/attribute pairs, 4,000 bytes) as terminal output. A
// terminal narrower than 80 columns (`terminal_columns`) gets each row cut at its width, so
// no row wraps and the rows and the cursor stay where they belong.
std::string draw_text_screen(std::span<const hw::u8> cells, hw::u8 cursor_row, hw::u8 cursor_col,
                             const std::array<hw::u8, 768>& dac, ConsoleOutput output, int terminal_columns = 80);

// Bytes that the program printed through DOS while no text screen showed them, as text:
// line ends (LF with or without a CR beside it) become newlines, the bell is dropped, other
// codes are their code page 437 characters in UTF-8.
std::string dos_output_as_text(std::span<const hw::u8> bytes);

}  // namespace host
