// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/retrace/studio_show.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <toml++/toml.h>

#include "authoring/path_source.h"
#include "intro/image.h"
#include "io/printable.h"
#include "io/problems.h"

namespace retrace::studio {

namespace fs = std::filesystem;

namespace {

// The file parsed, or nullopt with the parser's `description` of what is wrong.
std::optional<toml::table> parse_toml(const std::string& text, std::string& description) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    // The text is copied because the error object that holds it is gone once the catch block ends.
    description = std::string(error.description());
    return std::nullopt;
  }
}

}  // namespace

// The list begins with show.toml itself, so a text that does not parse still gives that one entry
// and not an empty list.
std::vector<ShowSource> named_sources(const std::string& show_toml_text) {
  std::vector<ShowSource> sources{{"show", "show.toml"}};
  std::string unused;
  const auto parsed = parse_toml(show_toml_text, unused);
  if (!parsed) return sources;
  const toml::table& root = *parsed;
  // A lookup through a missing section gives an empty view, and value<std::string>() gives nothing
  // for a node that is no string, so a role left out or written wrongly is skipped without an
  // error.
  for (const char* role : {"picture", "font", "script", "end_screen", "path"}) {
    if (const auto name = root[role]["file"].value<std::string>()) sources.push_back({role, *name});
  }
  return sources;
}

std::vector<ShowSource> named_roster_sources(const std::string& roster_toml_text) {
  std::vector<ShowSource> sources{{"show", "roster.toml"}};
  std::string unused;
  const auto parsed = parse_toml(roster_toml_text, unused);
  if (!parsed) return sources;
  const toml::table& root = *parsed;
  if (const auto name = root["picture"]["file"].value<std::string>()) sources.push_back({"picture", *name});
  if (const auto name = root["font"]["sheet"].value<std::string>()) sources.push_back({"sheet", *name});
  if (const toml::array* sprites = root["sprites"]["files"].as_array()) {
    // The number in the role is the entry's place in the array, not a count of the names found:
    // files = ["a", 7, "c"] gives sprite1 and sprite3.
    for (std::size_t i = 0; i < sprites->size(); ++i) {
      if (const auto name = (*sprites)[i].value<std::string>()) sources.push_back({"sprite" + std::to_string(i + 1), *name});
    }
  }
  if (const auto name = root["names"]["file"].value<std::string>()) sources.push_back({"names", *name});
  return sources;
}

// canonical() throws when the folder does not exist. Its result has no symlinks and no dot parts,
// which inside() needs to compare it with a resolved path part by part.
ShowFolder::ShowFolder(const fs::path& root) : root_(fs::canonical(root)) {}

// Checks the spelling of the name first, then where it leads on disk. Both are needed: the
// spelling cannot show a symlink, and joining an absolute path to root_ would drop root_
// altogether. `reason` is written only on refusal.
std::optional<fs::path> ShowFolder::inside(const std::string& name, std::string& reason) const {
  const auto refuse = [&](const std::string& why) -> std::optional<fs::path> {
    reason = io::quoted(name) + ": " + why;
    return std::nullopt;
  };
  if (name.empty()) return refuse("names no file");
  if (name.front() == '/') return refuse("an absolute path; only the show's own files are served");
  // The bytes are read as unsigned so that UTF-8 bytes from 0x80 up do not turn negative and count
  // as control characters.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '\\') return refuse("a control character or backslash in a file name");
  }
  const fs::path relative(name);
  // Whole parts are compared, so "a..b" is a fine name, while "x/../y" is refused even though it
  // would end up inside the folder.
  for (const fs::path& part : relative) {
    if (part == "..") return refuse("leads out of the show's folder");
  }
  // weakly_canonical() does not need the last parts to exist, so a file that has yet to be written
  // can be named too.
  std::error_code error;
  // Symlinks resolved, for the parts that exist: a link out of the folder is refused.
  const fs::path resolved = fs::weakly_canonical(root_ / relative, error);
  if (error) return refuse(error.message());
  // Compared by path parts, not characters: with the root /a/show, the path /a/show2/x fails at
  // "show2", where a plain text prefix would have matched. The root itself, as from the name ".",
  // is refused as well.
  const auto [root_end, unused] = std::mismatch(root_.begin(), root_.end(), resolved.begin(), resolved.end());
  if (root_end != root_.end() || resolved == root_) return refuse("leads out of the show's folder");
  return resolved;
}

namespace {

// The decimal number at the front of `text`, and what follows it.
std::optional<unsigned> leading_number(std::string_view& text) {
  // On failure, be it no digit at the front or a number too large for unsigned, `text` is left as
  // it was. No sign or leading space is accepted.
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

}  // namespace

ProblemRecord problem_record(const std::string& line, const std::string& folder_prefix) {
  ProblemRecord record;
  std::string_view rest(line);
  if (!folder_prefix.empty() && rest.substr(0, folder_prefix.size()) == folder_prefix) rest.remove_prefix(folder_prefix.size());
  // The file ends at the first ':' that a line number or a space follows.
  std::size_t colon = 0;
  // A colon inside a file name is passed over: in "a:b.txt: bad" the one at 1 is followed by 'b',
  // so the search goes on to the one at 7. When no colon fits, the whole text becomes the message
  // and the file stays empty.
  for (;; ++colon) {
    colon = rest.find(':', colon);
    if (colon == std::string_view::npos || colon + 1 >= rest.size()) {
      record.message = std::string(rest);
      return record;
    }
    if (rest[colon + 1] == ' ' || std::isdigit(static_cast<unsigned char>(rest[colon + 1]))) break;
  }
  record.file = std::string(rest.substr(0, colon));
  rest.remove_prefix(colon + 1);
  std::string_view numbers = rest;
  // A number counts as the line only when a ':' follows it; otherwise its digits stay part of the
  // message. The parsing runs on a copy, so `rest` moves on only once the number is accepted.
  if (const auto number = leading_number(numbers); number && !numbers.empty() && numbers.front() == ':') {
    record.line = *number;
    numbers.remove_prefix(1);
    std::string_view after_column = numbers;
    // The column is tried on another copy: for "12: text" no digit follows the line's colon, and
    // `numbers` stays just past that colon.
    if (const auto column = leading_number(after_column); column && !after_column.empty() && after_column.front() == ':') {
      record.column = *column;
      numbers = after_column.substr(1);
    }
    rest = numbers;
  }
  if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  constexpr std::string_view kWarning = "warning: ";
  if (rest.substr(0, kWarning.size()) == kWarning) {
    record.warning = true;
    rest.remove_prefix(kWarning.size());
  }
  record.message = std::string(rest);
  return record;
}

PathPreview preview_path(const std::string& text, const std::string& file_name, unsigned glyph_width) {
  PathPreview preview;
  io::Problems problems, warnings;
  const authoring::PathColumns path = authoring::parse_path(text, file_name, problems);
  preview.problems = problems.lines();
  // The check for warnings runs only on a path that was read without problems. The points below
  // are given either way, from whatever parse_path returned.
  if (problems.empty()) {
    authoring::warn_of_unreadable_path(path, glyph_width, warnings);
    preview.warnings = warnings.lines();
  }
  // An offset is y * 320 + x, so 3205 is x 5, y 10. The largest 16-bit offset, 65535, gives y 204,
  // so y can lie below a 200-row picture.
  for (const std::uint16_t offset : path.offsets) {
    preview.xs.push_back(offset % 320);
    preview.ys.push_back(offset / 320);
  }
  return preview;
}

namespace {

// Byte offsets of where each line starts, to turn toml++'s line and column into offsets.
class LineStarts {
 public:
  // Only a reference to the text is kept, so the text must outlive this object and stay unchanged.
  // "a\nb\n" gives the starts 0, 2 and 4, the last for the empty line at the end.
  explicit LineStarts(const std::string& text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') starts_.push_back(i + 1);
    }
  }
  std::size_t lines() const { return starts_.size(); }
  // Columns count characters (UTF-8 sequences), from 1.
  std::size_t offset(toml::source_position at) const {
    std::size_t i = starts_[std::min<std::size_t>(at.line, starts_.size()) - 1];
    // Each step passes one lead byte and its continuation bytes (10xxxxxx). In "é = 1" column 3 is
    // byte 3, since the é takes two bytes.
    for (auto column = at.column; column > 1 && i < text_.size(); --column) {
      ++i;
      while (i < text_.size() && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
  }
  std::size_t end_of_line(std::size_t line) const {
    // `line` counts from 1 and starts_ from 0, so starts_[line] is the start of the next line.
    return line < starts_.size() ? starts_[line] : text_.size();  // just past the line's '\n'
  }

 private:
  const std::string& text_;
  std::vector<std::size_t> starts_;
};

// Replaces the bytes from `from` up to but not including `to`; when the two are equal, the text is
// inserted there.
struct Edit {
  std::size_t from, to;
  std::string text;
};

// toml++ compares tables, arrays and values, not nodes of a type not known.
bool same_value(const toml::node& a, const toml::node& b) {
  // This check is what makes the cast below valid: `b` has the same concrete type as `a` once the
  // types match. It also keeps 3 and 3.0 apart.
  if (a.type() != b.type()) return false;
  return a.visit([&](const auto& typed) {
    using Type = std::remove_cvref_t<decltype(typed)>;
    return typed == *static_cast<const Type*>(&b);
  });
}

std::string place(const ValueChange& change) {
  return change.section.empty() ? change.key : change.section + "." + change.key;
}

}  // namespace

// Cuts the value out of the text by the source region toml++ recorded, so its spelling is kept. In
// "speed = 12" the region runs from column 9 to 11, which gives bytes 8 up to 10: "12".
std::string value_text(const std::string& show_toml_text, const std::string& section, const std::string& key) {
  toml::table root;
  try {
    root = toml::parse(show_toml_text);
  } catch (const toml::parse_error&) {
    return {};
  }
  const toml::table* table = section.empty() ? &root : root[section].as_table();
  const toml::node* node = table ? table->get(key) : nullptr;
  if (!node || node->source().begin.line == 0) return {};
  const LineStarts lines(show_toml_text);
  const std::size_t from = lines.offset(node->source().begin), to = lines.offset(node->source().end);
  return show_toml_text.substr(from, to - from);
}

PaletteUse palette_use(const intro::IntroBlocks& blocks) {
  PaletteUse use;
  const auto& palette = blocks.picture_block().palette;
  for (std::size_t e = 0; e < 256; ++e) {
    // The low six bits are scaled to 0..255 and rounded down: 63 gives 255 and 32 gives 129.
    for (std::size_t c = 0; c < 3; ++c) use.colours[e][c] = (palette[e * 3 + c] & 63u) * 255u / 63u;
  }
  const intro::IntroImage& fields = blocks.fields();
  const unsigned width = fields.glyph_width.get(), height = fields.glyph_height.get();
  std::vector<bool> seen(64000);
  for (const intro::Word16& offset : fields.glyph_offset) {
    // Glyphs that share an offset cover the same pixels, so each offset is walked once. One
    // outside the 64000 bytes of the picture is skipped.
    if (offset.get() >= seen.size() || seen[offset.get()]) continue;
    seen[offset.get()] = true;
    for (unsigned row = 0; row < height; ++row) {
      for (unsigned column = 0; column < width; ++column) {
        // Offsets wrap at 64 KB as 16-bit ones do: 63990 plus five rows is 65590, which becomes
        // 54. Positions from 64000 to 65535 lie past the picture's pixels and must not be read.
        const std::size_t at = (offset.get() + row * 320u + column) % 65536u;
        if (at < 64000) use.font[blocks.font.data()[at]] = true;
      }
    }
  }
  const auto mark = [&](unsigned first, unsigned end) {
    // `end` is not included. The limit of 256 matters for a copy's target: ten entries copied to
    // 250 would run to 259, past the array.
    for (unsigned e = first; e < end && e < 256; ++e) use.script[e] = true;
  };
  for (std::size_t i = 0; i < intro::kScriptBytes && fields.script[i] != intro::kCommandRestart;) {
    const hw::u8 command = fields.script[i];
    // A command with three operands is stepped over as four bytes, so an operand is not mistaken
    // for a command or a restart. Where the script ends before all three, the command is passed as
    // a single byte and its operands are not read.
    const bool has_operands = intro::operand_count(command) == 3 && i + 3 < intro::kScriptBytes;
    if (command == intro::kCommandCyclePush && has_operands) mark(fields.script[i + 1], fields.script[i + 2]);
    if (command == intro::kCommandPaletteCopy && has_operands) {
      const unsigned first = fields.script[i + 1], end = fields.script[i + 2], to = fields.script[i + 3];
      mark(first, end);
      // With `end` below `first` the unsigned sum could wrap to a huge number and mark everything
      // from `to` up.
      if (end > first) mark(to, to + end - first);
    }
    i += has_operands ? 4 : 1;
  }
  return use;
}

namespace {

// The change's value parsed alone, as the one value of a table; nullopt when it is none.
std::optional<toml::table> parse_value(const ValueChange& change, std::string& failure) {
  std::string description;
  auto alone = parse_toml("value = " + change.value, description);
  if (!alone) {
    failure = place(change) + ": " + io::quoted(change.value) + " is no TOML value (" + description + ")";
    return std::nullopt;
  }
  // A line break is refused even where the text parses: "1\nother = 2" would bring a second key
  // into the file.
  if (change.value.find('\n') != std::string::npos || !alone->get("value")) {
    failure = place(change) + ": " + io::quoted(change.value) + " is no one-line TOML value";
    return std::nullopt;
  }
  return alone;
}

// Where the change's text goes in the file: over the value it replaces, on a line of its own
// after its section's last value, or in a section of its own at the end.
std::optional<Edit> edit_for(const ValueChange& change, toml::table& root, const std::string& text,
                             const LineStarts& lines, std::string& failure) {
  toml::table* section = change.section.empty() ? &root : root[change.section].as_table();
  // The name is taken by something other than a table, so adding a [section] header for it would
  // define it twice.
  if (!change.section.empty() && !section && root.contains(change.section)) {
    failure = place(change) + ": " + change.section + " is not a table in show.toml";
    return std::nullopt;
  }
  if (!section) {
    // Leaves a blank line before the new header. A file without a final newline needs two: one to
    // end its last line, one for the blank.
    const std::string lead = text.empty() || text.back() == '\n' ? "\n" : "\n\n";
    return Edit{text.size(), text.size(), lead + "[" + change.section + "]\n" + change.key + " = " + change.value + "\n"};
  }
  if (toml::node* node = section->get(change.key)) {
    const toml::source_region& region = node->source();
    if (node->is_table() || region.begin.line == 0) {
      failure = place(change) + ": show.toml writes it as a table; change it by hand";
      return std::nullopt;
    }
    return Edit{lines.offset(region.begin), lines.offset(region.end), change.value};
  }
  // An inline table has no lines of its own to add to, and a missing top-level key is not added
  // either.
  if (section->is_inline() || change.section.empty()) {
    failure = place(change) + ": show.toml has no " + change.key + " where a line can be added to it; add it by hand";
    return std::nullopt;
  }
  // Starting from the header's line puts the first key of an empty section right below it.
  // Subtables are passed over, since a line added after their header would belong to them. The end
  // line is used so that an array over several lines is not split.
  std::size_t last_line = section->source().begin.line;
  for (const auto& [key, value] : *section) {
    if (!value.is_table()) last_line = std::max<std::size_t>(last_line, value.source().end.line);
  }
  const std::size_t at = lines.end_of_line(last_line);
  const std::string lead = at > 0 && text[at - 1] != '\n' ? "\n" : "";
  return Edit{at, at, lead + change.key + " = " + change.value + "\n"};
}

// The edits applied from the end of the file back, so that each one's offsets still hold.
std::optional<std::string> apply_edits(std::string text, std::vector<Edit> edits, std::string& failure) {
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.from > b.from; });
  for (std::size_t i = 1; i < edits.size(); ++i) {
    // Sorted by falling start, each edit must end no later than the one before it begins. Changing
    // one key twice is refused here, since both edits cover the same bytes; edits that only touch
    // are allowed.
    if (edits[i].to > edits[i - 1].from) {
      failure = "two of the changes overlap in show.toml";
      return std::nullopt;
    }
  }
  for (const Edit& edit : edits) text.replace(edit.from, edit.to - edit.from, edit.text);
  return text;
}

// The changed file must read back as the same file with just these values changed.
bool reads_back(const std::string& changed, const std::vector<std::pair<ValueChange, toml::table>>& wanted,
                std::string& failure) {
  std::string description;
  const auto reread = parse_toml(changed, description);
  if (!reread) {
    failure = "show.toml's layout cannot be kept with this change (" + description + "); change it by hand";
    return false;
  }
  for (const auto& [change, alone] : wanted) {
    // Each key is looked up again and compared with its value as parsed alone, which catches a
    // text that means something else once it stands in the file.
    const toml::table* section = change.section.empty() ? &*reread : (*reread)[change.section].as_table();
    const toml::node* now = section ? section->get(change.key) : nullptr;
    if (!now || !same_value(*now, *alone.get("value"))) {
      failure = place(change) + ": show.toml's layout cannot be kept with this change; change it by hand";
      return false;
    }
  }
  return true;
}

}  // namespace

// All or nothing: the first change that fails ends the call with `failure` set, and no partly
// changed text is returned.
std::optional<std::string> change_values(const std::string& text, const std::vector<ValueChange>& changes,
                                         std::string& failure) {
  std::string description;
  auto root = parse_toml(text, description);
  if (!root) {
    failure = "show.toml does not parse as it stands (" + description + "): fix it by hand first";
    return std::nullopt;
  }
  // The offsets of all edits are measured in the unchanged text, so the edits are gathered first
  // and applied together.
  const LineStarts lines(text);
  std::vector<Edit> edits;
  std::vector<std::pair<ValueChange, toml::table>> wanted;  // each change and its value parsed alone
  for (const ValueChange& change : changes) {
    auto alone = parse_value(change, failure);
    if (!alone) return std::nullopt;
    wanted.emplace_back(change, std::move(*alone));
    const auto edit = edit_for(change, *root, text, lines, failure);
    if (!edit) return std::nullopt;
    edits.push_back(*edit);
  }
  auto changed = apply_edits(text, std::move(edits), failure);
  if (!changed || !reads_back(*changed, wanted, failure)) return std::nullopt;
  return changed;
}

}  // namespace retrace::studio
