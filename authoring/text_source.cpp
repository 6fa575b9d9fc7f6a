// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/text_source.h"

#include <cstdio>

#include "hw/vga/code_page_437.h"

namespace authoring {

std::vector<SourceLine> split_lines(std::string_view text) {
  std::vector<SourceLine> lines;
  unsigned number = 1;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({line, number++});
    if (last) break;
    start = end + 1;
  }
  return lines;
}

std::string describe_code_point(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  std::string text = buffer;
  if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
    // Re-encode for the message, so the user sees the character as typed.
    std::string utf8;
    hw::append_utf8(utf8, c);
    text += " '" + utf8 + "'";
  }
  return text;
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  for (const char ch : text) {
    unsigned digit = 0;
    if (ch >= '0' && ch <= '9') {
      digit = static_cast<unsigned>(ch - '0');
    } else if (base == 16 && ch >= 'a' && ch <= 'f') {
      digit = static_cast<unsigned>(ch - 'a' + 10);
    } else if (base == 16 && ch >= 'A' && ch <= 'F') {
      digit = static_cast<unsigned>(ch - 'A' + 10);
    } else {
      return std::nullopt;
    }
    if (value > (UINT64_MAX - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

std::string hex_byte(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02X", value);
  return buffer;
}

Markup read_markup(std::string_view line, std::size_t pos, unsigned column) {
  Markup markup;
  if (pos + 1 < line.size() && line[pos + 1] == '{') {
    markup.kind = Markup::Kind::kLiteralBrace;
    markup.length = 2;
    return markup;
  }
  const std::size_t close = line.find('}', pos);
  if (close == std::string_view::npos) return markup;  // kUnclosed
  markup.kind = Markup::Kind::kMarkup;
  markup.written = line.substr(pos, close - pos + 1);
  markup.length = markup.written.size();
  const auto is_space = [](char c) { return c == ' ' || c == '\t'; };
  for (std::size_t i = pos + 1; i < close;) {
    if (is_space(line[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < close && !is_space(line[i])) ++i;
    markup.words.push_back({line.substr(start, i - start), column + static_cast<unsigned>(start - pos)});
  }
  return markup;
}

}  // namespace authoring
