// SPDX-License-Identifier: GPL-3.0-or-later
// The roster's editable sources: a roster.toml and the files it names (the picture with the
// roster palette as an indexed PNG, or a truecolor PNG that the build quantises, the glyph
// sheet and the three sprites as indexed PNGs, the twelve texts as UTF-8 lines).
// `build_roster` reads them into roster assets, checking every requirement of the renderer
// and the display loop and reporting every problem it finds in one run; `roster_sources`
// writes assets back out in the same forms, so that building what it wrote gives the same
// bytes again.
// The formats are described in authoring/README.md.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "io/input_file.h"
#include "roster/assets.h"

namespace authoring {

struct RosterBuild {
  std::optional<roster::RosterAssets> assets;  // set only when every source is sound and every requirement holds
  std::vector<std::string> problems;           // one line per problem: "FILE:LINE:COLUMN: what is wrong"
  io::InputsRead inputs;                       // every file the build read, which no output may replace
  std::vector<std::string> source_files;       // every file it read or looked for (for --watch)
  std::vector<std::string> warnings;           // "FILE:LINE:COLUMN: warning: ...": built, but changed on the way
};

// `roster_toml_path` may also name the folder that holds roster.toml.
RosterBuild build_roster(const std::string& roster_toml_path);

// True when `path` names roster sources rather than an intro show: a file called
// roster.toml, a folder holding one, or a TOML file with a [names] table.
bool is_roster_source(const std::string& path);

struct SourceFile {
  std::string name;  // relative to the folder
  std::vector<unsigned char> bytes;
};
// The files of a roster folder that build back into `assets` byte for byte.
std::vector<SourceFile> roster_sources(const roster::RosterAssets& assets);

}  // namespace authoring
