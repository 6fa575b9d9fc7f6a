// Reads the roster's editable sources and builds `RosterAssets` from them. Used by the build
// step that embeds the assets, never by the program itself.
//
// The source directory holds:
//   picture.png   320 x 200, 8-bit indexed; its 256-entry palette is the roster palette
//                 (each 8-bit component carries a 6-bit DAC value in its upper six bits)
//   glyphs.txt    the font as text art: "glyph CODE CHAR" then 21 rows of '#' (ink) and '.',
//                 each row as wide as the code's box; codes 33..96 in order; ';' starts a
//                 comment line. The ink takes its colour from its row.
//   sprite1.txt .. sprite3.txt   rows of '@' (core), '+' (rim) and '.' (transparent)
//   names.txt     the twelve texts, one a line, in show order; ';' starts a comment line
#pragma once

#include <optional>
#include <string>

#include "io/problems.h"
#include "roster/assets.h"

namespace roster {

// On failure returns nullopt and one line in `problems` naming the file, line and fault.
std::optional<RosterAssets> read_asset_sources(const std::string& directory, io::Problems& problems);

}  // namespace roster
