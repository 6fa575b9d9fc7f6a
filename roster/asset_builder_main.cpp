// Build step: reads the roster's editable sources and writes the packed assets that the
// build then embeds in the program.
//   roster-asset-builder SOURCE_DIR OUTPUT
#include <cstdio>
#include <string>

#include "io/output_file.h"
#include "roster/asset_sources.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: roster-asset-builder SOURCE_DIR OUTPUT\n");
    return 2;
  }
  io::Problems problems;
  const auto assets = roster::read_asset_sources(argv[1], problems);
  if (!assets) {
    for (const std::string& line : problems.lines()) std::fprintf(stderr, "roster-asset-builder: %s\n", line.c_str());
    return 1;
  }
  const auto bytes = roster::pack_assets(*assets);
  const std::string failure =
      io::write_whole_file(argv[2], {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  if (!failure.empty()) {
    std::fprintf(stderr, "roster-asset-builder: cannot write %s: %s\n", argv[2], failure.c_str());
    return 1;
  }
  return 0;
}
