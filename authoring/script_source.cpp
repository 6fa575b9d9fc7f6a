#include "authoring/script_source.h"

#include <optional>

#include "authoring/text_source.h"
#include "intro/image.h"

namespace authoring {
namespace {

struct Escape {
  std::string_view name;
  std::vector<unsigned char> lead;  // the command byte, or nothing for {byte N}
  std::size_t operands;
  std::string_view operand_names;
};

const std::vector<Escape>& escapes() {
  static const std::vector<Escape> table = {
      {"restart", {intro::kCommandRestart}, 0, ""},
      {"faster", {intro::kCommandFaster}, 0, ""},
      {"slower", {intro::kCommandSlower}, 0, ""},
      {"push", {intro::kCommandCyclePush}, 3, "first entry, end entry, delay"},
      {"pop-restore", {intro::kCommandCyclePopRestore}, 0, ""},
      {"pop", {intro::kCommandCyclePop}, 0, ""},
      {"copy", {intro::kCommandPaletteCopy}, 3, "first entry, end entry, destination entry"},
      {"byte", {}, 1, "value"},
  };
  return table;
}

struct Word {
  std::string_view text;
  unsigned column;
};

}  // namespace

ScriptBytes parse_script(std::string_view text, const std::string& file, Problems& problems) {
  ScriptBytes script;
  const auto lines = split_lines(text);
  script.end = {file, lines.empty() ? 1 : lines.back().number, 1};
  for (const SourceLine& line : lines) {
    const std::string_view s = line.text;
    std::size_t pos = 0;
    unsigned column = 1;
    while (pos < s.size()) {
      const SourceLocation here{file, line.number, column};
      const auto emit = [&](unsigned char b) {
        script.bytes.push_back(b);
        script.origins.push_back(here);
      };
      if (s[pos] == '{') {
        if (pos + 1 < s.size() && s[pos + 1] == '{') {
          emit('{');
          pos += 2;
          column += 2;
          continue;
        }
        const std::size_t close = s.find('}', pos);
        if (close == std::string_view::npos) {
          problems.add(here, "escape opened with \"{\" is not closed on this line (write {{ for a literal \"{\")");
          break;
        }
        // Split the escape into words, keeping each word's column (escapes are ASCII).
        std::vector<Word> words;
        for (std::size_t i = pos + 1; i < close;) {
          if (s[i] == ' ' || s[i] == '\t') {
            ++i;
            continue;
          }
          const std::size_t start = i;
          while (i < close && s[i] != ' ' && s[i] != '\t') ++i;
          words.push_back({s.substr(start, i - start), column + static_cast<unsigned>(start - pos)});
        }
        const std::string written(s.substr(pos, close - pos + 1));
        const Escape* escape = nullptr;
        if (!words.empty()) {
          for (const Escape& e : escapes()) {
            if (e.name == words[0].text) escape = &e;
          }
        }
        if (!escape) {
          problems.add(here, "unknown escape " + written +
                                 " (known: {restart} {faster} {slower} {push A B D} {pop-restore} {pop} "
                                 "{copy A B C} {byte N} and {{)");
        } else if (words.size() - 1 != escape->operands) {
          problems.add(here, "escape " + written + " takes " + std::to_string(escape->operands) + " operand" +
                                 (escape->operands == 1 ? "" : "s") +
                                 (escape->operands ? " (" + std::string(escape->operand_names) + ")" : std::string()) +
                                 ", has " + std::to_string(words.size() - 1));
        } else {
          std::vector<unsigned char> bytes = escape->lead;
          bool good = true;
          for (std::size_t k = 1; k < words.size(); ++k) {
            const auto value = parse_number(words[k].text);
            if (!value || *value > 255) {
              problems.add({file, line.number, words[k].column},
                           "operand " + std::string(words[k].text) + " of " + written +
                               (value ? " is out of range 0..255" : " is not a number (decimal or 0xNN, 0..255)"));
              good = false;
            } else {
              bytes.push_back(static_cast<unsigned char>(*value));
            }
          }
          if (good) {
            for (const unsigned char b : bytes) emit(b);
          }
        }
        column += static_cast<unsigned>(close - pos + 1);
        pos = close + 1;
        continue;
      }
      const std::optional<char32_t> c = next_code_point(s, pos);
      ++column;
      if (!c) {
        problems.add(here, "not valid UTF-8 (byte " + hex_byte(static_cast<unsigned char>(s[pos - 1])) + ")");
      } else if (*c >= 0x80) {
        problems.add(here, "non-ASCII character " + describe_code_point(*c) +
                               "; the script holds ASCII only (write {byte N} for another byte value)");
      } else if (*c < 0x20 || *c == 0x7F) {
        problems.add(here, "control character " + hex_byte(static_cast<unsigned>(*c)) +
                               " (write {byte " + std::to_string(static_cast<unsigned>(*c)) + "} if it is meant)");
      } else {
        emit(static_cast<unsigned char>(*c));
      }
    }
    script.end = {file, line.number, column};
  }
  return script;
}

}  // namespace authoring
