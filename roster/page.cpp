// SPDX-License-Identifier: GPL-3.0-or-later
// roster in a web page: the show built in, or a roster image that the page names or that is
// dropped on it (as retrace build makes from the roster's sources); any key ends it.
#include "host/browser/page_host.h"
#include "roster/assets.h"
#include "roster/program.h"

int main() {
  host::browser::PageProgram program;
  program.name = "roster";
  program.builtin = roster::program();
  program.load_image = [](std::span<const hw::u8> bytes, const std::string& name, std::vector<std::string>& problems) {
    std::string error;
    const auto assets = roster::unpack_assets(bytes, error);
    if (!assets) {
      problems.push_back(name + ": " + error);
      return host::browser::Program{};
    }
    for (const auto& fault : roster::check_assets(*assets)) problems.push_back(name + ": " + roster::describe(fault));
    if (!problems.empty()) return host::browser::Program{};
    return roster::program(*assets);
  };
  return host::browser::run_page(program);
}
