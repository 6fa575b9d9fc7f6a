// SPDX-License-Identifier: GPL-3.0-or-later
// retrace play SOURCE [--watch]: an intro or roster image in a window, exactly as the program
// would show it; or the sources of one (show.toml, roster.toml), built on the spot. With
// --watch, every saved change of a file the build read builds and starts the show again.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "host/show.h"
#include "host/window.h"
#include "host/window_session.h"
#include "tools/retrace/commands.h"
#include "tools/retrace/show_source.h"
#include "tools/retrace/watch.h"

namespace retrace {
namespace {

constexpr const char* kCommand = "retrace play";

struct PlayOptions {
  std::string source;
  std::string stats;
  bool watch = false;
  bool terminal = false;
};

int play_once(const PlayOptions& options) {
  LoadedShow show = load_show(options.source);
  for (const std::string& line : show.problems) report(kCommand, line);
  for (const std::string& line : show.warnings) report(kCommand, line);
  if (!show.program) return kInputWrong;
  host::WindowRun run;
  run.program_name = kCommand;
  run.title = std::string(show.kind == LoadedShow::Kind::roster ? "roster: " : "intro: ") + options.source;
  run.stats_path = options.stats;
  run.inputs = &show.inputs;
  return host::run_show(run, show.program, options.terminal);
}

int play_and_watch(const PlayOptions& options) {
  FileWatcher watcher;
  if (!watcher.ok()) {
    report(kCommand, std::string("--watch: cannot watch files (inotify): ") + std::strerror(errno));
    return kInputWrong;
  }
  host::WindowRun run;
  run.program_name = kCommand;
  run.title = "retrace play --watch: " + options.source;
  std::string error;
  const auto window = host::WindowSession::open(run, error);
  if (!window) {
    report(kCommand, error);
    return kInputWrong;
  }
  return watch_and_play(options.source, *window, watcher, [](const std::string& line) {
    report(kCommand, line);
    std::fflush(stderr);
  });
}

}  // namespace

void add_play_command(CLI::App& app, int& exit_code) {
  auto options = std::make_shared<PlayOptions>();
  CLI::App* cmd = app.add_subcommand(
      "play", "Show an intro or roster image in a window, exactly as the program would; or build its sources "
              "(show.toml, roster.toml) and show them");
  cmd->add_option("source", options->source, "an image file, or show.toml / roster.toml (or the folder holding one)")
      ->required()
      ->type_name("SOURCE");
  cmd->add_flag("--watch", options->watch,
                "build the sources and play them; on every saved change of a file the build read, build and start "
                "again. A failed build shows its problems in the window. R starts again; the show's own keys end it "
                "until the next save; closing the window ends --watch");
  cmd->add_flag("--terminal", options->terminal,
                "show it in this terminal, as half-block characters, even when a display is there");
  cmd->add_option("--stats", options->stats, "write the wall-clock time of every present to this file")->type_name("FILE");
  cmd->callback([options, &exit_code] {
    if (options->watch && (!options->stats.empty() || options->terminal)) {
      report(kCommand, std::string(options->terminal ? "--terminal" : "--stats") + " and --watch do not go together");
      exit_code = kUsageError;
      return;
    }
    exit_code = options->watch ? play_and_watch(*options) : play_once(*options);
  });
}

}  // namespace retrace
