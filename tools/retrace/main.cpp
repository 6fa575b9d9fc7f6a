// retrace: capture, build, check, export and play intro images.
#include <cstdio>
#include <exception>
#include <string>

#include "tools/retrace/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"retrace: capture, build, check, export and play the shows of the Retrace pack"};
  app.require_subcommand(1);
  int exit_code = 0;
  retrace::add_capture_command(app, exit_code);
  retrace::add_build_command(app, exit_code);
  retrace::add_check_command(app, exit_code);
  retrace::add_export_command(app, exit_code);
  retrace::add_play_command(app, exit_code);
  if (argc > 1 && argv[1][0] != '-') {
    bool known = false;
    for (const CLI::App* sub : app.get_subcommands({})) known = known || sub->get_name() == argv[1];
    if (!known) {
      std::fprintf(stderr, "retrace: unknown command \"%s\" (commands: capture, build, check, export, play)\n", argv[1]);
      return retrace::kUsageError;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
    return 0;
  } catch (const CLI::ParseError& e) {
    // A subcommand's --help lands here too, with exit code 0.
    if (e.get_exit_code() == 0) {
      const CLI::App* shown = &app;
      for (const CLI::App* sub : app.get_subcommands()) shown = sub;
      std::fputs(shown->help().c_str(), stdout);
      return 0;
    }
    std::string where = "retrace";
    for (const CLI::App* sub : app.get_subcommands()) where += " " + sub->get_name();
    std::fprintf(stderr, "%s: %s\n", where.c_str(), e.what());
    return retrace::kUsageError;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "retrace: %s\n", e.what());
    return 1;
  }
  return exit_code;
}
