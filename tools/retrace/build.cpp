// retrace build SHOW.toml -o FILE: an intro image from editable sources.
#include <cstdio>
#include <memory>
#include <string>

#include "authoring/problems.h"
#include "authoring/show_builder.h"
#include "intro/image_file.h"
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
      ->required();
  cmd->add_option("-o,--output", options->output, "the intro image file to write")->required();
  cmd->callback([options, &exit_code] {
    authoring::BuildResult result = authoring::build_show(options->show);
    for (const std::string& line : result.problems) std::fprintf(stderr, "%s\n", line.c_str());
    if (!result.blocks) {
      exit_code = 1;
      return;
    }
    const std::string error =
        authoring::write_file_atomically(options->output, intro::bytes_from_blocks(*result.blocks));
    if (!error.empty()) {
      std::fprintf(stderr, "%s: cannot write: %s\n", options->output.c_str(), error.c_str());
      exit_code = 1;
      return;
    }
    std::printf("%s: %s\n", options->output.c_str(), intro::describe_image(*result.blocks).c_str());
    exit_code = 0;
  });
}

}  // namespace retrace
