// Build step: reads the roster's editable sources and writes the packed assets that the
// build then embeds in the program.
//   roster-asset-builder SOURCE_DIR OUTPUT
#include <cstdio>
#include <fstream>
#include <string>

#include "roster/asset_sources.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: roster-asset-builder SOURCE_DIR OUTPUT\n");
    return 2;
  }
  std::string error;
  const auto assets = roster::read_asset_sources(argv[1], error);
  if (!assets) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto bytes = roster::pack_assets(*assets);
  const std::string output = argv[2];
  const std::string temporary = output + ".partial";
  bool written = false;
  {
    std::ofstream out(temporary, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    written = static_cast<bool>(out.flush());
  }
  if (!written || std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "roster-asset-builder: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
