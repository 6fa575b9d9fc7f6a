// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of show sources on any text: the scroll script with its escapes, the path list,
// and both forms of the end screen. Each either gives a result or names its problems, one
// line each, with the file and a place in it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "authoring/end_screen.h"
#include "authoring/path_source.h"
#include "authoring/problems.h"
#include "authoring/script_source.h"

namespace {

void check_lines(const authoring::Problems& problems, const std::string& file) {
  for (const std::string& line : problems.lines()) {
    if (line.rfind(file, 0) != 0 || line.find('\n') != std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  authoring::Problems problems;
  switch (data[0] % 4) {
    case 0:
      authoring::parse_script(text, "script.txt", problems);
      check_lines(problems, "script.txt");
      break;
    case 1:
      authoring::parse_path(text, "path.txt", problems);
      check_lines(problems, "path.txt");
      break;
    case 2:
      authoring::parse_end_screen_text(text, "end.txt", problems);
      check_lines(problems, "end.txt");
      break;
    default:
      authoring::read_end_screen_bin(text, "end.bin", authoring::SourceLocation{"show.toml", 1, 1}, problems);
      check_lines(problems, "show.toml");
      break;
  }
  return 0;
}
