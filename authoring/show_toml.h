// SPDX-License-Identifier: GPL-3.0-or-later
// show.toml as its section readers see it: typed values with the place each was written,
// the files a section names, and where every image field came from.
//
// Each problem is reported at the key or value that causes it (file:line:column); a section
// reader never stops at the first, so one run names every fault of a show.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "authoring/problems.h"

namespace authoring {

// Where in the sources each image field came from, as the readers read them, so that a limit
// that only the image check sees is reported where the show wrote the value.
struct FieldOrigins {
  std::map<std::string, SourceLocation, std::less<>> field;  // by image field name
  std::map<unsigned, SourceLocation> glyph;                  // glyph_offset entries by byte value
  SourceLocation font_sheet, reserve;                        // for the warnings about colours
};

class ShowToml {
 public:
  ShowToml(std::string show_file, Problems& problems);

  const std::string& file() const { return show_file_; }
  Problems& problems() { return problems_; }
  FieldOrigins& origins() { return origins_; }
  io::InputsRead& inputs() { return inputs_; }  // every file read, which no output may replace
  // Every file the show read or looked for, show.toml first (what --watch watches).
  std::vector<std::string>& source_files() { return source_files_; }
  const FieldOrigins& origins() const { return origins_; }

  SourceLocation whole_show() const { return {show_file_, 0, 0}; }
  SourceLocation at(const toml::source_region& region) const;
  SourceLocation at(const toml::node& node) const { return at(node.source()); }
  void add(const SourceLocation& where, const std::string& message) { problems_.add(where, message); }

  // Each key of `table` that is not in `allowed` is a problem ("unknown key"); `section` is
  // empty for the top level.
  void check_keys(const toml::table& table, std::string_view section, std::initializer_list<std::string_view> allowed);
  // The [name] table; a missing one is a problem only when `required`.
  const toml::table* section(const toml::table& root, std::string_view name, bool required);

  // section.key as a whole number low..high; nullopt when absent or wrong (then a problem).
  // A `field` given notes where that image field was written.
  std::optional<long long> integer(const toml::table& table, std::string_view section, std::string_view key,
                                   long long low, long long high, std::string_view field = {});
  // section.key when it is a string; nullptr when absent or not a string (then a problem).
  const toml::node* string_node(const toml::table& table, std::string_view section, std::string_view key);
  // The file that section's `file = "..."` names, relative to the show's folder; `where` is
  // set to the place that names it (or the section).
  std::optional<std::string> file_of(const toml::table& table, std::string_view section, SourceLocation& where,
                                     bool required = true);
  // A whole source file of at most `max_bytes`; a failure is a problem at `where`.
  bool read_file(const std::string& path, const SourceLocation& where, std::string& bytes,
                 std::size_t max_bytes = kMaxTextSourceBytes);

  void note_field(std::string_view field, const SourceLocation& where) { origins_.field[std::string(field)] = where; }

 private:
  std::string show_file_;
  std::filesystem::path folder_;
  Problems& problems_;
  FieldOrigins origins_;
  io::InputsRead inputs_;
  std::vector<std::string> source_files_;
};

}  // namespace authoring
