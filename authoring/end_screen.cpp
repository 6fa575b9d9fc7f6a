#include "authoring/end_screen.h"

#include <algorithm>
#include <vector>

#include "authoring/text_source.h"
#include "hw/vga/code_page_437.h"

namespace authoring {
namespace {

constexpr std::size_t kScreenBytes = 4000;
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
  if (bytes.size() < kScreenBytes || !is_sauce_tail(bytes.substr(kScreenBytes))) {
    problems.add(named_at, file + ": " + std::to_string(bytes.size()) +
                                   " bytes; an end screen holds exactly 4000 (80 x 25 character and attribute "
                                   "pairs), optionally followed by a SAUCE record");
    return std::nullopt;
  }
  TextScreen screen{};
  std::copy_n(bytes.begin(), kScreenBytes, screen.begin());
  return screen;
}

std::optional<TextScreen> parse_end_screen_text(std::string_view text, const std::string& file, Problems& problems) {
  const std::size_t problems_before = problems.size();
  TextScreen screen{};
  unsigned char attribute = kDefaultAttribute;
  auto lines = split_lines(text);
  // A line break at the end of the last row does not start a 26th row.
  while (lines.size() > 25 && lines.back().text.empty()) lines.pop_back();
  if (lines.size() > 25) {
    problems.add({file, lines[25].number, 1}, "an end screen has 25 rows; this line would be row 26 (" +
                                                 std::to_string(lines.size()) + " lines in all)");
    return std::nullopt;
  }
  for (std::size_t row = 0; row < 25; ++row) {
    unsigned x = 0;
    bool too_long = false;
    const auto put = [&](unsigned char code, unsigned column) {
      if (x >= 80) {
        if (!too_long) problems.add({file, lines[row].number, column}, "row is longer than 80 characters");
        too_long = true;
        return;
      }
      screen[row * 160 + x * 2] = code;
      screen[row * 160 + x * 2 + 1] = attribute;
      ++x;
    };
    if (row < lines.size()) {
      const std::string_view s = lines[row].text;
      const unsigned number = lines[row].number;
      std::size_t pos = 0;
      unsigned column = 1;
      while (pos < s.size()) {
        const SourceLocation here{file, number, column};
        if (s[pos] == '{' && pos + 1 < s.size() && s[pos + 1] == '{') {
          put('{', column);
          pos += 2;
          column += 2;
          continue;
        }
        if (s[pos] == '{') {
          const std::size_t close = s.find('}', pos);
          if (close == std::string_view::npos) {
            problems.add(here, "markup opened with \"{\" is not closed on this line (write {{ for a literal \"{\")");
            break;
          }
          const std::string written(s.substr(pos, close - pos + 1));
          std::vector<std::string_view> words;
          for (std::size_t i = pos + 1; i < close;) {
            if (s[i] == ' ') {
              ++i;
              continue;
            }
            const std::size_t start = i;
            while (i < close && s[i] != ' ') ++i;
            words.push_back(s.substr(start, i - start));
          }
          const std::string_view name = words.empty() ? std::string_view() : words[0];
          if ((name == "fg" || name == "bg") && words.size() == 2) {
            const auto colour = colour_named(words[1]);
            if (!colour) {
              problems.add(here, "unknown colour in " + written +
                                     " (black blue green cyan red magenta brown lightgray darkgray lightblue "
                                     "lightgreen lightcyan lightred lightmagenta yellow white)");
            } else if (name == "fg") {
              attribute = static_cast<unsigned char>((attribute & 0xF0) | *colour);
            } else if (*colour > 7) {
              problems.add(here, "the background in " + written +
                                     " must be one of the eight dark colours black..lightgray (the attribute's "
                                     "top bit is the blink bit: set it with {attr NN})");
            } else {
              attribute = static_cast<unsigned char>((attribute & 0x8F) | (*colour << 4));
            }
          } else if (name == "attr" && words.size() == 2) {
            std::string_view digits = words[1];
            if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
            const auto value = digits.size() <= 2 ? parse_number("0x" + std::string(digits)) : std::nullopt;
            if (!value) {
              problems.add(here, "expected a hexadecimal attribute 00..FF in " + written);
            } else {
              attribute = static_cast<unsigned char>(*value);
            }
          } else if (name == "byte" && words.size() == 2) {
            const auto value = parse_number(words[1]);
            if (!value || *value > 255) {
              problems.add(here, "expected a character code 0..255 (decimal or 0xNN) in " + written);
            } else {
              put(static_cast<unsigned char>(*value), column);
            }
          } else if (name == "reset" && words.size() == 1) {
            attribute = kDefaultAttribute;
          } else {
            problems.add(here, "unknown markup " + written +
                                   " (known: {fg NAME} {bg NAME} {attr NN} {reset} {byte N} and {{)");
          }
          column += static_cast<unsigned>(close - pos + 1);
          pos = close + 1;
          continue;
        }
        const auto c = next_code_point(s, pos);
        ++column;
        if (!c) {
          problems.add(here, "not valid UTF-8 (byte " + hex_byte(static_cast<unsigned char>(s[pos - 1])) + ")");
          continue;
        }
        const auto code = *c == '\t' ? std::nullopt : code_for_character(*c);
        if (!code) {
          problems.add(here, "character " + describe_code_point(*c) +
                                 " has no glyph in code page 437 (write {byte N} for a character code)");
          continue;
        }
        put(*code, column - 1);
      }
    }
    while (x < 80) {
      screen[row * 160 + x * 2] = ' ';
      screen[row * 160 + x * 2 + 1] = attribute;
      ++x;
    }
  }
  if (problems.size() != problems_before) return std::nullopt;
  return screen;
}

}  // namespace authoring
