// Build step: makes the built-in intro image from the show sources in assets/intro.
//   show-builder SHOW.toml -o FILE
#include <cstdio>
#include <fstream>
#include <string>

#include "intro/image_file.h"
#include "tests/support/fixture_image.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[2]) != "-o") {
    std::fprintf(stderr, "usage: show-builder SHOW.toml -o FILE\n");
    return 2;
  }
  fixtures::ImageOptions options;
  options.path_columns = 300;
  options.glyph_width = 16;
  options.glyph_height = 3;
  options.scroll_speed = 2;
  const std::string text = "RETRACE FIRST LIGHT ";
  options.script.assign(text.begin(), text.end());
  options.script.push_back(intro::kCommandRestart);
  const intro::IntroBlocks blocks = fixtures::make_image(options);
  const auto problems = intro::check_image(blocks);
  for (const auto& p : problems) std::fprintf(stderr, "show-builder: %s\n", p.c_str());
  if (!problems.empty()) return 1;
  const auto bytes = intro::bytes_from_blocks(blocks);
  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
