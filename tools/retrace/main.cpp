// SPDX-License-Identifier: GPL-3.0-or-later
// retrace: capture, build, check, export and play intro and roster images, start new shows,
// make web pages of them, and edit them in a browser (studio).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "io/ending_signals.h"
#include "io/printable.h"
#include "io/version.h"
#include "tools/retrace/commands.h"

namespace {

// CLI11's own wording, where it has some, in the words of this tool.
std::string usage_problem(const CLI::ParseError& e) {
  std::string text = e.what();
  const auto replace_tail = [&](const std::string& marker, const std::string& wording) {
    const auto at = text.find(marker);
    if (at == std::string::npos) return false;
    text = text.substr(0, at) + wording;
    return true;
  };
  if (replace_tail(": At Most ", " is given more than once; it takes one value")) return text;
  if (replace_tail(": At least ", " needs a value")) return text;
  if (text.find(" required ") != std::string::npos && replace_tail(": ", " needs a value")) return text;
  const std::string extra = "The following argument was not expected: ";
  const std::string extras = "The following arguments were not expected: ";
  if (text.rfind(extra, 0) == 0) return "unexpected argument " + text.substr(extra.size());
  if (text.rfind(extras, 0) == 0) return "unexpected arguments " + text.substr(extras.size());
  const std::string conversion = "Could not convert: ";
  if (text.rfind(conversion, 0) == 0) {
    text = text.substr(conversion.size());
    const auto equals = text.find(" = ");
    if (equals != std::string::npos) return text.substr(0, equals) + " " + text.substr(equals + 3) + ": expected a whole number";
  }
  if (text.size() > 12 && text.compare(text.size() - 12, 12, " is required") == 0) {
    return "missing " + text.substr(0, text.size() - 12);
  }
  return text;
}

// An empty value names no file and no number: it is refused for every option and argument
// that takes a value, so that none reads it as "not given".
void refuse_empty_values(CLI::App& app) {
  const CLI::Validator non_empty(
      [](std::string& text) -> std::string { return text.empty() ? "an empty value names nothing; give one" : ""; }, "",
      "non-empty");
  for (CLI::Option* option : app.get_options()) {
    if (option->get_type_size_min() > 0) option->check(non_empty);
  }
  for (CLI::App* sub : app.get_subcommands({})) refuse_empty_values(*sub);
}

// `command` becomes the name that this run's messages start with ("retrace check").
int run(int argc, char** argv, std::string& command) {
  CLI::App app{"retrace: capture, build, check, export and play the shows of the Retrace pack, and start new ones", "retrace"};
  app.set_version_flag("--version", std::string("retrace ") + io::kVersion, "print the version and exit");
  app.require_subcommand(1);
  int exit_code = retrace::kDone;
  retrace::add_capture_command(app, exit_code);
  retrace::add_build_command(app, exit_code);
  retrace::add_check_command(app, exit_code);
  retrace::add_export_command(app, exit_code);
  retrace::add_play_command(app, exit_code);
  retrace::add_new_command(app, exit_code);
  retrace::add_web_command(app, exit_code);
  retrace::add_studio_command(app, exit_code);
  refuse_empty_values(app);
  if (argc == 1) {
    std::fputs(app.help().c_str(), stdout);
    return retrace::kDone;
  }
  if (argv[1][0] != '-') {
    bool known = false;
    for (const CLI::App* sub : app.get_subcommands({})) known = known || sub->get_name() == argv[1];
    if (!known) {
      retrace::report("retrace", "unknown command " + io::quoted(argv[1]) +
                                     " (commands: capture, build, check, export, play, new, web, studio)");
      return retrace::kUsageError;
    }
    // The command runs inside parse(): a signal there names it.
    io::name_command_for_signals(("retrace " + std::string(argv[1])).c_str());
  }
  const auto name_command = [&] {
    command = "retrace";
    for (const CLI::App* sub : app.get_subcommands()) command += " " + sub->get_name();
  };
  try {
    app.parse(argc, argv);
    name_command();
  } catch (const CLI::ParseError& e) {
    name_command();
    const std::string kind = e.get_name();
    if (kind == "CallForVersion") {
      std::printf("retrace %s\n", io::kVersion);
      return retrace::kDone;
    }
    // --help of the tool or of a command (help() shows the command's when one was given).
    if (kind == "CallForAllHelp") {
      std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
      return retrace::kDone;
    }
    if (kind == "CallForHelp" || e.get_exit_code() == 0) {
      std::fputs(app.help().c_str(), stdout);
      return retrace::kDone;
    }
    retrace::report(command, usage_problem(e));
    return retrace::kUsageError;
  }
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  // From the start, an ending signal removes whatever temporary file or folder is open.
  io::install_ending_signal_handlers();
  int exit_code = retrace::kInputWrong;
  std::string command = "retrace";
  try {
    exit_code = run(argc, argv, command);
  } catch (const std::exception& e) {
    retrace::report(command, e.what());
    exit_code = retrace::kInputWrong;
  }
  // What went to standard output is checked too: a full disk is an error, and a reader that
  // went away (EPIPE, where SIGPIPE is ignored) ends the program as SIGPIPE would.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    if (errno == EPIPE) return 128 + SIGPIPE;
    retrace::report(command, std::string("cannot write to standard output: ") + std::strerror(errno));
    return retrace::kInputWrong;
  }
  return exit_code;
}
