// retrace play FILE: an intro image in a window, exactly as intro would show it.
#include <cstdio>
#include <memory>
#include <string>

#include "host/show.h"
#include "intro/image_file.h"
#include "tools/retrace/commands.h"
#include "tools/retrace/programs.h"

namespace retrace {

void add_play_command(CLI::App& app, int& exit_code) {
  auto path = std::make_shared<std::string>();
  auto stats = std::make_shared<std::string>();
  auto terminal = std::make_shared<bool>(false);
  CLI::App* cmd = app.add_subcommand("play", "Show an intro image file in a window, exactly as intro would");
  cmd->add_option("file", *path, "intro image file")->required()->type_name("FILE");
  cmd->add_flag("--terminal", *terminal,
                "show it in this terminal, as half-block characters, even when a display is there");
  cmd->add_option("--stats", *stats, "write the wall-clock time of every present to this file")->type_name("FILE");
  cmd->callback([path, stats, terminal, &exit_code] {
    io::Problems problems;
    auto blocks = intro::load_image_file(*path, problems);
    if (!blocks) {
      report("retrace play", problems);
      exit_code = kInputWrong;
      return;
    }
    host::WindowRun run;
    run.program_name = "retrace play";
    run.title = "intro: " + *path;
    run.stats_path = *stats;
    exit_code = host::run_show(run, intro_program(*blocks), *terminal);
  });
}

}  // namespace retrace
