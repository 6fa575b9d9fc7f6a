// Build step: makes the built-in intro image from the show sources in assets/intro.
//   show-builder SHOW.toml -o FILE [--fallback OTHER.toml]
// With --fallback, a SHOW.toml that holds nothing yet (only blank lines and comments) builds
// OTHER.toml instead, so the tree builds while the shipped show is still being made.
#include <cstdio>
#include <string>
#include <string_view>

#include "authoring/problems.h"
#include "authoring/show_builder.h"
#include "authoring/text_source.h"

namespace {

bool holds_nothing(const std::string& path) {
  std::string text, error;
  if (!authoring::read_whole_file(path, text, error)) return false;
  for (const auto& line : authoring::split_lines(text)) {
    const auto first = line.text.find_first_not_of(" \t");
    if (first != std::string_view::npos && line.text[first] != '#') return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string show, output, fallback;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "-o" || arg == "--fallback") && i + 1 < argc) {
      (arg == "-o" ? output : fallback) = argv[++i];
    } else if (show.empty() && !arg.empty() && arg[0] != '-') {
      show = arg;
    } else {
      show.clear();
      break;
    }
  }
  if (show.empty() || output.empty()) {
    std::fprintf(stderr, "usage: show-builder SHOW.toml -o FILE [--fallback OTHER.toml]\n");
    return 2;
  }
  if (!fallback.empty() && holds_nothing(show)) show = fallback;
  std::vector<std::string> problems;
  const bool written = authoring::build_show_file(show, output, problems);
  for (const std::string& line : problems) std::fprintf(stderr, "show-builder: %s\n", line.c_str());
  return written ? 0 : 1;
}
