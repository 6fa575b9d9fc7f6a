#include "authoring/end_screen.h"

#include <algorithm>
#include <vector>

#include "authoring/text_source.h"

namespace authoring {
namespace {

constexpr std::size_t kScreenBytes = 4000;
constexpr std::size_t kSauceRecordBytes = 128;
constexpr std::size_t kSauceCommentLineBytes = 64;
constexpr unsigned char kDefaultAttribute = 0x07;

// Code page 437 codes 80h..FFh and the glyphs of the control codes 01h..1Fh and 7Fh.
constexpr char32_t kHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
constexpr char32_t kControlGlyphs[32] = {
    0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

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

std::optional<unsigned char> cp437_from_unicode(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<unsigned char>(c);
  if (c == 0x2302) return 0x7F;
  for (unsigned i = 1; i < 32; ++i) {
    if (kControlGlyphs[i] == c) return static_cast<unsigned char>(i);
  }
  for (unsigned i = 0; i < 128; ++i) {
    if (kHighHalf[i] == c) return static_cast<unsigned char>(0x80 + i);
  }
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

char32_t unicode_from_cp437(unsigned char code) {
  if (code >= 0x80) return kHighHalf[code - 0x80];
  if (code == 0x7F) return 0x2302;
  if (code >= 0x20) return code;
  return kControlGlyphs[code];  // code 0 stays U+0000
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
        const auto code = *c == '\t' ? std::nullopt : cp437_from_unicode(*c);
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
