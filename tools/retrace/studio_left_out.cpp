// SPDX-License-Identifier: GPL-3.0-or-later
// retrace studio in a build without cpp-httplib (RETRACE_STUDIO=OFF): the command is there,
// and says in one line what this build left out.
#include "tools/retrace/commands.h"

namespace retrace {

void add_studio_command(CLI::App& app, int& exit_code) {
  CLI::App* cmd = app.add_subcommand("studio", "Edit a show in the browser (left out of this build: RETRACE_STUDIO=OFF)");
  cmd->allow_extras();
  cmd->callback([&exit_code] {
    report("retrace studio", "this build has no studio (RETRACE_STUDIO=OFF; it needs cpp-httplib)");
    exit_code = kInputWrong;
  });
}

}  // namespace retrace
