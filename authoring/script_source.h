// SPDX-License-Identifier: GPL-3.0-or-later
// The scroll script source: text with escapes in braces for the command bytes.
//
//   Text characters stand for their ASCII byte; line breaks in the file are dropped, so the
//   text can be wrapped for editing. Escapes: {restart} E7h, {faster} F2h, {slower} F3h,
//   {push A B D} FAh A B D, {pop-restore} FBh, {pop} FCh, {copy A B C} FDh A B C,
//   {byte N} any raw byte, {{ a literal "{". Operands are 0..255, decimal or 0xNN.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "authoring/problems.h"

namespace authoring {

struct ScriptBytes {
  std::vector<unsigned char> bytes;
  std::vector<SourceLocation> origins;  // per byte: the character or escape it came from
  SourceLocation end;                   // just past the last character of the file
};

// Problems go to `problems`, one per fault, each naming file, line and column.
ScriptBytes parse_script(std::string_view text, const std::string& file, Problems& problems);

}  // namespace authoring
