// SPDX-License-Identifier: GPL-3.0-or-later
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

// Reads the script line by line into bytes, each tied to the character or escape it came from.
class ScriptReader {
 public:
  ScriptReader(const std::string& file, Problems& problems) : file_(file), problems_(problems) {}

  ScriptBytes read(std::string_view text) {
    const auto lines = split_lines(text);
    script_.end = {file_, lines.empty() ? 1 : lines.back().number, 1};
    for (const SourceLine& line : lines) script_.end = {file_, line.number, read_line(line)};
    return std::move(script_);
  }

 private:
  // Returns the column just past the line's last character.
  unsigned read_line(const SourceLine& line) {
    const auto at = [&](unsigned column) { return SourceLocation{file_, line.number, column}; };
    const MarkedLineEnd end = walk_marked_line(
        line.text, [&](std::string_view s, std::size_t& pos, unsigned column) { read_character(s, pos, at(column)); },
        [&](const Markup& markup, unsigned column) {
          if (markup.kind == Markup::Kind::kLiteralBrace) emit('{', at(column));
          else read_escape(markup, at(column));
        });
    if (end.unclosed)
      problems_.add(at(end.column), "escape opened with \"{\" is not closed on this line (write {{ for a literal \"{\")");
    return end.column;
  }

  void read_character(std::string_view s, std::size_t& pos, const SourceLocation& here) {
    const std::optional<char32_t> c = next_code_point(s, pos);
    if (!c) {
      problems_.add(here, "not valid UTF-8 (byte " + hex_byte(static_cast<unsigned char>(s[pos - 1])) + ")");
    } else if (*c >= 0x80) {
      problems_.add(here, "non-ASCII character " + describe_code_point(*c) +
                              "; the script holds ASCII only (write {byte N} for another byte value)");
    } else if (*c < 0x20 || *c == 0x7F) {
      problems_.add(here, "control character " + hex_byte(static_cast<unsigned>(*c)) + " (write {byte " +
                              std::to_string(static_cast<unsigned>(*c)) + "} if it is meant)");
    } else {
      emit(static_cast<unsigned char>(*c), here);
    }
  }

  // An escape stands for its command byte and operands; nothing is emitted for a faulty one.
  void read_escape(const Markup& markup, const SourceLocation& here) {
    const std::string written(markup.written);
    const Escape* escape = nullptr;
    for (const Escape& e : escapes()) {
      if (!markup.words.empty() && e.name == markup.words[0].text) escape = &e;
    }
    if (!escape) {
      problems_.add(here, "unknown escape " + written +
                              " (known: {restart} {faster} {slower} {push A B D} {pop-restore} {pop} "
                              "{copy A B C} {byte N} and {{)");
      return;
    }
    const std::size_t operands = markup.words.size() - 1;
    if (operands != escape->operands) {
      problems_.add(here, "escape " + written + " takes " + std::to_string(escape->operands) + " operand" +
                              (escape->operands == 1 ? "" : "s") +
                              (escape->operands ? " (" + std::string(escape->operand_names) + ")" : std::string()) +
                              ", has " + std::to_string(operands));
      return;
    }
    std::vector<unsigned char> bytes = escape->lead;
    bool good = true;
    for (std::size_t k = 1; k < markup.words.size(); ++k) {
      const MarkupWord& word = markup.words[k];
      const auto value = parse_number(word.text);
      if (!value || *value > 255) {
        problems_.add({file_, here.line, word.column},
                      "operand " + std::string(word.text) + " of " + written +
                          (value ? " is out of range 0..255" : " is not a number (decimal or 0xNN, 0..255)"));
        good = false;
      } else {
        bytes.push_back(static_cast<unsigned char>(*value));
      }
    }
    if (good) {
      for (const unsigned char b : bytes) emit(b, here);
    }
  }

  void emit(unsigned char byte, const SourceLocation& origin) {
    script_.bytes.push_back(byte);
    script_.origins.push_back(origin);
  }

  const std::string& file_;
  Problems& problems_;
  ScriptBytes script_;
};

}  // namespace

ScriptBytes parse_script(std::string_view text, const std::string& file, Problems& problems) {
  return ScriptReader(file, problems).read(text);
}

}  // namespace authoring
