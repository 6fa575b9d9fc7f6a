// SPDX-License-Identifier: GPL-3.0-or-later
// What retrace studio knows of the show folder it edits: which files the page may read and
// write (only the sources show.toml names, only inside the folder, however a name is spelt),
// the build's problem lines as records for the page, the path as the build samples it, and
// show.toml's values changed in place so that the author's comments and layout stay.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace intro {
struct IntroBlocks;
}

namespace retrace::studio {

// A source of the show and what it is to it: "show" (show.toml itself), "picture", "font",
// "script", "end_screen" or "path" (for the roster's sources, below). `name` is as show.toml writes it, relative to the folder.
struct ShowSource {
  std::string role;
  std::string name;
};

// The sources that show.toml's text names, show.toml first; a file it does not name (or a
// show.toml that does not parse) is left out.
std::vector<ShowSource> named_sources(const std::string& show_toml_text);
// The same for the roster's sources: "show" (roster.toml), "picture", "sheet", "sprite1" to
// "sprite3" and "names".
std::vector<ShowSource> named_roster_sources(const std::string& roster_toml_text);

class ShowFolder {
 public:
  // `root` must be an existing folder; it is taken with every symlink resolved.
  explicit ShowFolder(const std::filesystem::path& root);
  const std::filesystem::path& root() const { return root_; }

  // The file `name` (relative, as show.toml or a request spells it) stands for inside the
  // folder; nullopt with `reason` set for an empty or absolute name, one with a ".." part, a
  // backslash or a control character, and one that leads out of the folder through a symlink.
  std::optional<std::filesystem::path> inside(const std::string& name, std::string& reason) const;

 private:
  std::filesystem::path root_;
};

// One problem or warning of a build, as the page shows it: the file relative to the show's
// folder, its line and column (0 when the problem belongs to the whole file or line).
struct ProblemRecord {
  std::string file;
  unsigned line = 0;
  unsigned column = 0;
  std::string message;  // without the "warning: " of a warning
  bool warning = false;
};

// Takes "FILE:LINE:COLUMN: message" (or "FILE:LINE: ...", "FILE: ...") apart; `folder_prefix`
// ("/the/show/") is cut from the file's front.
ProblemRecord problem_record(const std::string& line, const std::string& folder_prefix);

// The path as the build reads it: one point a strip column, and its problems and its
// warnings of steep and backward stretches for glyphs `glyph_width` wide.
struct PathPreview {
  std::vector<int> xs, ys;
  std::vector<std::string> problems, warnings;
};
PathPreview preview_path(const std::string& text, const std::string& file_name, unsigned glyph_width);

// The text of section.key's value as show.toml writes it ("\"fade\"", "3"); empty when it is
// not there or the file does not parse.
std::string value_text(const std::string& show_toml_text, const std::string& section, const std::string& key);

// The palette a built show starts with (8-bit colours) and what draws with each entry: the
// font's glyphs, and the ranges the script's palette commands cycle and copy (up to its
// first restart).
struct PaletteUse {
  std::array<std::array<unsigned, 3>, 256> colours{};
  std::array<bool, 256> font{}, script{};
};
PaletteUse palette_use(const intro::IntroBlocks& blocks);

// A value of show.toml to set: `section` "" is the top level, `value` is TOML ("3", "\"fade\"").
struct ValueChange {
  std::string section, key, value;
};

// show.toml's text with each value's own text replaced where it stands, and a missing key
// added as a line of its own at the end of its section (or a missing section at the end of
// the file), so that every comment and the layout stay. nullopt with `failure` set (one line)
// when a value is no TOML value, or the file's layout cannot be kept (an inline table, a
// dotted key, a value the file does not parse to).
std::optional<std::string> change_values(const std::string& text, const std::vector<ValueChange>& changes,
                                         std::string& failure);

}  // namespace retrace::studio
