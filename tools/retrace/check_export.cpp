// SPDX-License-Identifier: GPL-3.0-or-later
// retrace check and retrace export.
#include <cstdio>
#include <memory>
#include <string>

#include "intro/image_file.h"
#include "io/output_file.h"
#include "io/printable.h"
#include "tools/retrace/commands.h"
#include "tools/retrace/roster_export.h"
#include "tools/retrace/show_source.h"

namespace retrace {
namespace {

int run_check(const std::string& path) {
  const LoadedShow show = load_image(path);
  if (!show.program) {
    for (const std::string& line : show.problems) report("retrace check", line);
    return kInputWrong;
  }
  // A valid image whose text or names may not show: still valid, so the exit status stays 0.
  for (const std::string& line : show.warnings) report("retrace check", line);
  std::printf("%s: %s\n", io::printable(path).c_str(), show.description.c_str());
  return kDone;
}

int export_intro(const std::string& path) {
  const auto bytes = intro::builtin_image_bytes();
  const std::string error = io::write_whole_file(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  if (!error.empty()) {
    report("retrace export intro", "cannot write " + path + ": " + error);
    return kInputWrong;
  }
  return kDone;
}

}  // namespace

void add_check_command(CLI::App& app, int& exit_code) {
  auto path = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand(
      "check", "Check an intro or roster image file against every content limit, and warn of intro text that cannot show");
  cmd->add_option("file", *path, "intro or roster image file")->required()->type_name("FILE");
  cmd->callback([path, &exit_code] { exit_code = run_check(*path); });
}

void add_export_command(CLI::App& app, int& exit_code) {
  auto what = std::make_shared<std::string>();
  auto where = std::make_shared<std::string>();
  auto raw = std::make_shared<bool>(false);
  auto force = std::make_shared<bool>(false);
  CLI::App* cmd = app.add_subcommand(
      "export", "Write the built-in content: intro FILE (an intro image), or roster DIR (the sources that "
                "retrace build DIR/roster.toml builds back into the built-in assets)");
  cmd->add_option("what", *what, "intro or roster")->required()->type_name("intro|roster")->check(one_of({"intro", "roster"}));
  cmd->add_option("destination", *where, "the image file (intro) or directory (roster)")->required()->type_name("PATH");
  cmd->add_flag("--raw", *raw,
                "roster only: one binary file per member (palette.pal, picture.raw, glyph_table.bin, glyph_sheet.raw, "
                "sprite1.raw .. sprite3.raw, names.bin) instead of the sources");
  cmd->add_flag("--force", *force,
                "roster only: replace a directory that holds only the files this export writes (the directory "
                "must otherwise be new or empty)");
  cmd->callback([what, where, raw, force, &exit_code] {
    if ((*raw || *force) && *what != "roster") {
      report("retrace export", std::string(*raw ? "--raw" : "--force") + " applies to roster only");
      exit_code = kUsageError;
      return;
    }
    exit_code = *what == "intro" ? export_intro(*where) : export_roster(*where, *raw, *force);
  });
}

}  // namespace retrace
