// retrace build SHOW.toml -o FILE: an intro image from editable sources.
#include <cstdio>

#include "tools/retrace/commands.h"

namespace retrace {

void add_build_command(CLI::App& app, int& exit_code) {
  CLI::App* cmd = app.add_subcommand("build", "Build an intro image file from editable sources");
  cmd->allow_extras();
  cmd->callback([&exit_code] {
    std::fprintf(stderr, "retrace build: not built yet\n");
    exit_code = 1;
  });
}

}  // namespace retrace
