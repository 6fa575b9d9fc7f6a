// SPDX-License-Identifier: GPL-3.0-or-later
// Builds an intro image from a show: a folder with show.toml and the files it names (picture,
// font sheet, script, end screen, path). The formats are described in authoring/README.md.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "intro/image.h"
#include "io/input_file.h"

namespace authoring {

struct BuildResult {
  std::unique_ptr<intro::IntroBlocks> blocks;  // set only when every source is sound and every limit holds
  std::vector<std::string> problems;           // one line per problem: "FILE:LINE:COLUMN: what is wrong"
  io::InputsRead inputs;                       // every file the build read, which no output may replace
  std::vector<std::string> source_files;       // every file it read or looked for, show.toml first (for --watch)
  std::vector<std::string> warnings;           // "FILE:LINE:COLUMN: warning: ...": built, but probably not as meant
};

// `show_toml_path` may also name the show's folder, meaning the show.toml in it.
BuildResult build_show(const std::string& show_toml_path);

// The build step of the built-in image: builds and writes the image file atomically; prints
// nothing. `problems` gets the lines to report, including a failure to write, but not the
// warnings, which are for authors (`retrace build` prints them; the shipped path is steep in
// two places by design). Returns true when the file was written.
bool build_show_file(const std::string& show_toml_path, const std::string& output_path, std::vector<std::string>& problems);

}  // namespace authoring
