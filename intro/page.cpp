// SPDX-License-Identifier: GPL-3.0-or-later
// intro in a web page: the built-in show, the image the page names, or one dropped on it.
#include "host/browser/page_host.h"
#include "intro/image_file.h"
#include "intro/program.h"

int main() {
  host::browser::PageProgram program;
  program.name = "intro";
  program.builtin = intro::program(intro::builtin_image());
  program.taken_keys.assign(intro::kKeys.begin(), intro::kKeys.end());
  program.load_image = [](std::span<const hw::u8> bytes, const std::string& name, std::vector<std::string>& problems) {
    io::Problems found;
    auto blocks = intro::checked_blocks_from_bytes(bytes, name, found);
    problems = found.lines();
    if (!blocks) return host::browser::Program{};
    return intro::program(*blocks);
  };
  return host::browser::run_page(program);
}
