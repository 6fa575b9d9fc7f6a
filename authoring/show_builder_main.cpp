// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: makes the built-in intro image from the show sources in assets/intro.
//   show-builder SHOW.toml -o FILE
#include <cstdio>
#include <string>
#include <vector>

#include "authoring/show_builder.h"

int main(int argc, char** argv) {
  std::string show, output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (show.empty() && !arg.empty() && arg[0] != '-') {
      show = arg;
    } else {
      show.clear();
      break;
    }
  }
  if (show.empty() || output.empty()) {
    std::fprintf(stderr, "usage: show-builder SHOW.toml -o FILE\n");
    return 2;
  }
  std::vector<std::string> problems;
  const bool written = authoring::build_show_file(show, output, problems);
  for (const std::string& line : problems) std::fprintf(stderr, "show-builder: %s\n", line.c_str());
  return written ? 0 : 1;
}
