// SPDX-License-Identifier: GPL-3.0-or-later
// A show as play, capture, check and --watch take it: an intro image file, a roster image
// file, or the sources of either (a show.toml, a roster.toml, or a folder holding one), built
// on the spot.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hw/machine.h"
#include "roster/runtime.h"
#include "io/input_file.h"

namespace retrace {

struct LoadedShow {
  enum class Kind { intro, roster };
  Kind kind = Kind::intro;
  std::function<void(hw::Machine&)> program;  // empty when the show could not be loaded
  std::vector<std::string> problems;          // lines to print, each naming its file (and line)
  std::vector<std::string> warnings;          // lines about a show that loaded, but may not show as meant
  io::InputsRead inputs;                      // the files it read, which no output may replace
  std::vector<std::string> source_files;      // every file it read or looked for (for --watch)
  std::string description;                    // one line about a loaded show
};

// `heap_bytes`: the memory a roster's run-time hands out.
LoadedShow load_show(const std::string& source, hw::u32 heap_bytes = roster::kDefaultHeapBytes);
// An image file only, intro or roster: no sources are built.
LoadedShow load_image(const std::string& path, hw::u32 heap_bytes = roster::kDefaultHeapBytes);

}  // namespace retrace
