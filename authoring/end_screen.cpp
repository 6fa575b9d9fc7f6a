// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/end_screen.h"

#include <algorithm>
#include <vector>

#include "authoring/text_source.h"
#include "hw/vga/adapter.h"
#include "hw/vga/code_page_437.h"

namespace authoring {
namespace {

using hw::kTextScreenBytes;  // 80 x 25 character and attribute pairs
constexpr std::size_t kSauceRecordBytes = 128;
constexpr std::size_t kSauceCommentLineBytes = 64;
constexpr unsigned char kDefaultAttribute = 0x07;

struct ColourName {
  std::string_view name;
  unsigned char value;
};
constexpr ColourName kColours[] = {
    {"black", 0},     {"blue", 1},       {"green", 2},       {"cyan", 3},        {"red", 4},
    {"magenta", 5},   {"brown", 6},      {"lightgray", 7},   {"darkgray", 8},    {"lightblue", 9},
    {"lightgreen", 10}, {"lightcyan", 11}, {"lightred", 12}, {"lightmagenta", 13}, {"yellow", 14},
    {"white", 15},
};

std::optional<unsigned char> colour_named(std::string_view written) {
  std::string name;
  for (const char ch : written) {
    if (ch == '-' || ch == '_') continue;
    name += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  }
  if (const auto grey = name.find("grey"); grey != std::string::npos) name.replace(grey, 4, "gray");
  for (const ColourName& c : kColours) {
    if (c.name == name) return c.value;
  }
  return std::nullopt;
}

bool is_sauce_tail(std::string_view tail) {
  if (!tail.empty() && tail.front() == 0x1A) tail.remove_prefix(1);
  if (tail.empty()) return true;
  if (tail.size() < kSauceRecordBytes || tail.substr(tail.size() - kSauceRecordBytes, 7) != "SAUCE00") return false;
  const std::string_view comments = tail.substr(0, tail.size() - kSauceRecordBytes);
  if (comments.empty()) return true;
  return comments.size() > 5 && comments.substr(0, 5) == "COMNT" && (comments.size() - 5) % kSauceCommentLineBytes == 0;
}

}  // namespace

std::optional<unsigned char> code_for_character(char32_t c) {
  if (const auto code = hw::cp437_from_unicode(c)) return *code;
  // Look-alikes that editors and keyboards produce for the same glyphs.
  switch (c) {
    case 0x03B2: return 0xE1;  // Greek beta for the sharp s glyph
    case 0x03BC: return 0xE6;  // Greek mu for the micro sign
    case 0x2126: return 0xEA;  // ohm sign for omega
    case 0x2211: return 0xE4;  // n-ary sum for sigma
    case 0x2208: return 0xEE;  // element-of for epsilon
    default: return std::nullopt;
  }
}

std::optional<TextScreen> read_end_screen_bin(std::string_view bytes, const std::string& file,
                                              const SourceLocation& named_at, Problems& problems) {
  if (bytes.size() < kTextScreenBytes || !is_sauce_tail(bytes.substr(kTextScreenBytes))) {
    problems.add(named_at, file + ": " + std::to_string(bytes.size()) +
                                   " bytes; an end screen holds exactly 4000 (80 x 25 character and attribute "
                                   "pairs), optionally followed by a SAUCE record");
    return std::nullopt;
  }
  TextScreen screen{};
  std::copy_n(bytes.begin(), kTextScreenBytes, screen.begin());
  return screen;
}

namespace {

// Reads the text form row by row; the attribute in force carries on from one row to the next.
class EndScreenTextReader {
 public:
  EndScreenTextReader(const std::string& file, Problems& problems) : file_(file), problems_(problems) {}

  std::optional<TextScreen> read(std::string_view text) {
    const std::size_t problems_before = problems_.size();
    auto lines = split_lines(text);
    // A line break at the end of the last row does not start a 26th row.
    while (lines.size() > 25 && lines.back().text.empty()) lines.pop_back();
    if (lines.size() > 25) {
      problems_.add({file_, lines[25].number, 1}, "an end screen has 25 rows; this line would be row 26 (" +
                                                      std::to_string(lines.size()) + " lines in all)");
      return std::nullopt;
    }
    for (std::size_t row = 0; row < 25; ++row) {
      row_ = row;
      x_ = 0;
      too_long_ = false;
      if (row < lines.size()) read_row(lines[row]);
      while (x_ < 80) put_cell(' ');
    }
    if (problems_.size() != problems_before) return std::nullopt;
    return screen_;
  }

 private:
  void read_row(const SourceLine& line) {
    const auto at = [&](unsigned column) { return SourceLocation{file_, line.number, column}; };
    const MarkedLineEnd end = walk_marked_line(
        line.text, [&](std::string_view s, std::size_t& pos, unsigned column) { read_character(s, pos, at(column)); },
        [&](const Markup& markup, unsigned column) {
          if (markup.kind == Markup::Kind::kLiteralBrace) put('{', at(column));
          else apply_markup(markup, at(column));
        });
    if (end.unclosed)
      problems_.add(at(end.column), "markup opened with \"{\" is not closed on this line (write {{ for a literal \"{\")");
  }

  void read_character(std::string_view s, std::size_t& pos, const SourceLocation& here) {
    const auto c = next_code_point(s, pos);
    if (!c) {
      problems_.add(here, "not valid UTF-8 (byte " + hex_byte(static_cast<unsigned char>(s[pos - 1])) + ")");
      return;
    }
    const auto code = *c == '\t' ? std::nullopt : code_for_character(*c);
    if (!code) {
      problems_.add(here, "character " + describe_code_point(*c) +
                              " has no glyph in code page 437 (write {byte N} for a character code)");
      return;
    }
    put(*code, here);
  }

  void apply_markup(const Markup& markup, const SourceLocation& here) {
    const std::string written(markup.written);
    const auto& words = markup.words;
    const std::string_view name = words.empty() ? std::string_view() : words[0].text;
    if ((name == "fg" || name == "bg") && words.size() == 2) {
      const auto colour = colour_named(words[1].text);
      if (!colour) {
        problems_.add(here, "unknown colour in " + written +
                                " (black blue green cyan red magenta brown lightgray darkgray lightblue "
                                "lightgreen lightcyan lightred lightmagenta yellow white)");
      } else if (name == "fg") {
        attribute_ = static_cast<unsigned char>((attribute_ & 0xF0) | *colour);
      } else if (*colour > 7) {
        problems_.add(here, "the background in " + written +
                                " must be one of the eight dark colours black..lightgray (the attribute's "
                                "top bit is the blink bit: set it with {attr NN})");
      } else {
        attribute_ = static_cast<unsigned char>((attribute_ & 0x8F) | (*colour << 4));
      }
    } else if (name == "attr" && words.size() == 2) {
      std::string_view digits = words[1].text;
      if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
      const auto value = digits.size() <= 2 ? parse_number("0x" + std::string(digits)) : std::nullopt;
      if (!value) {
        problems_.add(here, "expected a hexadecimal attribute 00..FF in " + written);
      } else {
        attribute_ = static_cast<unsigned char>(*value);
      }
    } else if (name == "byte" && words.size() == 2) {
      const auto value = parse_number(words[1].text);
      if (!value || *value > 255) {
        problems_.add(here, "expected a character code 0..255 (decimal or 0xNN) in " + written);
      } else {
        put(static_cast<unsigned char>(*value), here);
      }
    } else if (name == "reset" && words.size() == 1) {
      attribute_ = kDefaultAttribute;
    } else {
      problems_.add(here, "unknown markup " + written +
                              " (known: {fg NAME} {bg NAME} {attr NN} {reset} {byte N} and {{)");
    }
  }

  // One character in the next cell of the row; past the 80th the row is too long, said once.
  void put(unsigned char code, const SourceLocation& here) {
    if (x_ >= 80) {
      if (!too_long_) problems_.add(here, "row is longer than 80 characters");
      too_long_ = true;
      return;
    }
    put_cell(code);
  }
  void put_cell(unsigned char code) {
    screen_[row_ * 160 + x_ * 2] = code;
    screen_[row_ * 160 + x_ * 2 + 1] = attribute_;
    ++x_;
  }

  const std::string& file_;
  Problems& problems_;
  TextScreen screen_{};
  unsigned char attribute_ = kDefaultAttribute;
  std::size_t row_ = 0;
  unsigned x_ = 0;
  bool too_long_ = false;
};

}  // namespace

std::optional<TextScreen> parse_end_screen_text(std::string_view text, const std::string& file, Problems& problems) {
  return EndScreenTextReader(file, problems).read(text);
}

}  // namespace authoring
