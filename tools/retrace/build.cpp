// SPDX-License-Identifier: GPL-3.0-or-later
// retrace build SOURCE -o FILE: an intro image from a show's sources, or a roster image from
// the roster's sources (roster.toml).
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "authoring/roster_sources.h"
#include "authoring/show_builder.h"
#include "intro/image_file.h"
#include "io/output_file.h"
#include "io/printable.h"
#include "tools/retrace/commands.h"

namespace retrace {
namespace {

// What a build gives to write: the image's bytes, its one-line description and the files it
// read (none of which the output may replace). Empty bytes when the build failed.
struct Built {
  std::vector<unsigned char> bytes;
  std::string description;
  io::InputsRead inputs;
};

Built build_source(const std::string& source, const std::string& name) {
  Built built;
  if (authoring::is_roster_source(source)) {
    authoring::RosterBuild build = authoring::build_roster(source);
    for (const std::string& line : build.problems) report(name, line);
    for (const std::string& line : build.warnings) report(name, line);
    if (build.assets) {
      built.bytes = roster::pack_assets(*build.assets);
      built.description = roster::describe_assets(*build.assets);
    }
    built.inputs = std::move(build.inputs);
  } else {
    authoring::BuildResult build = authoring::build_show(source);
    for (const std::string& line : build.problems) report(name, line);
    for (const std::string& line : build.warnings) report(name, line);
    if (build.blocks) {
      built.bytes = intro::bytes_from_blocks(*build.blocks);
      built.description = intro::describe_image(*build.blocks);
    }
    built.inputs = std::move(build.inputs);
  }
  return built;
}

}  // namespace

void add_build_command(CLI::App& app, int& exit_code) {
  struct Options {
    std::string show, output;
  };
  auto options = std::make_shared<Options>();
  CLI::App* cmd = app.add_subcommand(
      "build", "Build an intro image from a show's sources (show.toml), or a roster image from the roster's "
               "(roster.toml); the formats: authoring/README.md. The file is written only when every source is "
               "sound and every limit holds");
  cmd->add_option("source", options->show,
                  "show.toml, roster.toml, or the folder that holds one; the files it names are relative to its folder")
      ->required()
      ->type_name("SOURCE");
  cmd->add_option("-o,--output", options->output, "the image file to write (never one of the sources)")
      ->required()
      ->type_name("FILE");
  cmd->callback([options, &exit_code] {
    const std::string name = "retrace build";
    const Built built = build_source(options->show, name);
    if (built.bytes.empty()) {
      exit_code = kInputWrong;
      return;
    }
    const std::string error = io::write_whole_file(
        options->output, {reinterpret_cast<const char*>(built.bytes.data()), built.bytes.size()}, &built.inputs);
    if (!error.empty()) {
      report(name, "cannot write " + options->output + ": " + error);
      exit_code = kInputWrong;
      return;
    }
    std::printf("%s: %s\n", io::printable(options->output).c_str(), built.description.c_str());
    exit_code = kDone;
  });
}

}  // namespace retrace
