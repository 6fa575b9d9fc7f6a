// retrace build SHOW.toml -o FILE: an intro image from editable sources.
#include <cstdio>
#include <memory>
#include <string>

#include "authoring/show_builder.h"
#include "intro/image_file.h"
#include "io/output_file.h"
#include "io/printable.h"
#include "tools/retrace/commands.h"

namespace retrace {

void add_build_command(CLI::App& app, int& exit_code) {
  struct Options {
    std::string show, output;
  };
  auto options = std::make_shared<Options>();
  CLI::App* cmd = app.add_subcommand(
      "build", "Build an intro image file from editable sources (the formats: authoring/README.md). The file is "
               "written only when every source is sound and every content limit holds");
  cmd->add_option("show", options->show, "the show's show.toml (or its folder); the files it names are relative to its folder")
      ->required()
      ->type_name("SHOW");
  cmd->add_option("-o,--output", options->output, "the intro image file to write (never one of the sources)")
      ->required()
      ->type_name("FILE");
  cmd->callback([options, &exit_code] {
    const std::string name = "retrace build";
    authoring::BuildResult result = authoring::build_show(options->show);
    for (const std::string& line : result.problems) report(name, line);
    if (!result.blocks) {
      exit_code = kInputWrong;
      return;
    }
    const auto bytes = intro::bytes_from_blocks(*result.blocks);
    const std::string error = io::write_whole_file(
        options->output, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, &result.inputs);
    if (!error.empty()) {
      report(name, "cannot write " + options->output + ": " + error);
      exit_code = kInputWrong;
      return;
    }
    std::printf("%s: %s\n", io::printable(options->output).c_str(), intro::describe_image(*result.blocks).c_str());
    exit_code = kDone;
  });
}

}  // namespace retrace
