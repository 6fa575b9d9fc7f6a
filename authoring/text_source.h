// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the readers of line-based text sources: UTF-8 decoding, number literals,
// splitting a source into lines, markup in braces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/utf8.h"

namespace authoring {

// One line of a text source without its line break ("\n" or "\r\n"), and its 1-based number.
struct SourceLine {
  std::string_view text;
  unsigned number = 0;
};
std::vector<SourceLine> split_lines(std::string_view text);

// The one UTF-8 decoder (io/utf8.h), named here for the source readers.
using io::next_code_point;

// "U+00E9 'é'" for messages about characters that a source may not hold.
std::string describe_code_point(char32_t c);

// A decimal or 0x-prefixed hexadecimal number; nullopt when the text is not one.
std::optional<std::uint64_t> parse_number(std::string_view text);

// "0x1A" style for messages.
std::string hex_byte(unsigned value);

// Markup in braces, as the script and the end screen write it: "{name operand ...}" within
// one line, its words split by spaces or tabs, and "{{" for a literal "{".
struct MarkupWord {
  std::string_view text;
  unsigned column = 0;  // counted as the line's columns are
};
struct Markup {
  enum class Kind { kLiteralBrace, kMarkup, kUnclosed };
  Kind kind = Kind::kUnclosed;
  std::string_view written;        // kMarkup: "{...}" as written
  std::vector<MarkupWord> words;   // kMarkup: the name, then its operands
  std::size_t length = 0;          // bytes of the line taken, and columns moved on
};
// Reads the markup that opens at `line[pos]` (a "{") in column `column`.
Markup read_markup(std::string_view line, std::size_t pos, unsigned column);

// Walks one line of a marked-up source, column by column. Plain text goes to
// `on_character(line, pos, column)`, which must move `pos` past one character; "{{" and each
// piece of markup go to `on_markup(markup, column)`. Stops at markup left unclosed. Returns
// the column it stopped at (just past the last character when the whole line was read) and
// whether it stopped at unclosed markup.
struct MarkedLineEnd {
  unsigned column = 1;
  bool unclosed = false;
};
template <typename OnCharacter, typename OnMarkup>
MarkedLineEnd walk_marked_line(std::string_view line, OnCharacter&& on_character, OnMarkup&& on_markup) {
  std::size_t pos = 0;
  unsigned column = 1;
  while (pos < line.size()) {
    if (line[pos] != '{') {
      on_character(line, pos, column);
      ++column;
      continue;
    }
    const Markup markup = read_markup(line, pos, column);
    if (markup.kind == Markup::Kind::kUnclosed) return {column, true};
    on_markup(markup, column);
    pos += markup.length;
    column += static_cast<unsigned>(markup.length);
  }
  return {column, false};
}

}  // namespace authoring
