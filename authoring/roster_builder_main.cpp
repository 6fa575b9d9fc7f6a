// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: makes the roster's built-in assets, a roster image, from assets/roster.
//   roster-builder ROSTER.toml -o FILE
#include <cstdio>
#include <string>

#include "authoring/roster_sources.h"
#include "io/output_file.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[2]) != "-o") {
    std::fprintf(stderr, "usage: roster-builder ROSTER.toml -o FILE\n");
    return 2;
  }
  const authoring::RosterBuild build = authoring::build_roster(argv[1]);
  for (const std::string& line : build.problems) std::fprintf(stderr, "roster-builder: %s\n", line.c_str());
  for (const std::string& line : build.warnings) std::fprintf(stderr, "roster-builder: %s\n", line.c_str());
  if (!build.assets) return 1;
  const auto bytes = roster::pack_assets(*build.assets);
  const std::string failure =
      io::write_whole_file(argv[3], {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, &build.inputs);
  if (!failure.empty()) {
    std::fprintf(stderr, "roster-builder: cannot write %s: %s\n", argv[3], failure.c_str());
    return 1;
  }
  return 0;
}
