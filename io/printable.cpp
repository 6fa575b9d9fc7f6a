// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/printable.h"

#include <cstdio>

#include "io/utf8.h"

namespace io {
namespace {

void escape_byte(std::string& out, unsigned char b) {
  switch (b) {
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case 0x1B: out += "\\e"; return;
    case 0x07: out += "\\a"; return;
    default: {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
}

// Length of the valid UTF-8 sequence at text[pos] that encodes a printable character, or 0.
std::size_t printable_sequence(std::string_view text, std::size_t pos) {
  std::size_t after = pos;
  const auto c = next_code_point(text, after);
  if (!c || (*c >= 0x80 && *c < 0xA0)) return 0;  // broken, or a C1 control: CSI and the like
  return after - pos;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b >= 0x20 && b < 0x7F) {
      out.push_back(static_cast<char>(b));
      ++pos;
    } else if (b < 0x80) {
      escape_byte(out, b);
      ++pos;
    } else if (const std::size_t length = printable_sequence(text, pos); length > 0) {
      out.append(text.substr(pos, length));
      pos += length;
    } else {
      escape_byte(out, b);
      ++pos;
    }
  }
  return out;
}

std::string quoted(std::string_view text) { return "\"" + printable(text) + "\""; }

}  // namespace io
