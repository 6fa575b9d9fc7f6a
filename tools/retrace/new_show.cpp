// SPDX-License-Identifier: GPL-3.0-or-later
// retrace new DIR: a small, complete show folder that builds and plays as it stands, for an
// author to change file by file (best with `retrace play DIR/show.toml --watch`).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tools/retrace/commands.h"
#include "tools/retrace/new_show.h"
#include "tools/retrace/write_folder.h"

namespace new_show {
std::span<const std::uint8_t> show_toml();
std::span<const std::uint8_t> picture_png();
std::span<const std::uint8_t> font_png();
std::span<const std::uint8_t> script_txt();
std::span<const std::uint8_t> end_txt();
std::span<const std::uint8_t> path_txt();
}  // namespace new_show

namespace retrace {
namespace {

namespace fs = std::filesystem;

struct TemplateFile {
  const char* name;
  std::span<const std::uint8_t> (*bytes)();
};
constexpr TemplateFile kFiles[] = {
    {"show.toml", new_show::show_toml}, {"picture.png", new_show::picture_png}, {"font.png", new_show::font_png},
    {"script.txt", new_show::script_txt}, {"end.txt", new_show::end_txt},      {"path.txt", new_show::path_txt},
};

int write_new_show(const std::string& directory, bool force) {
  if (const std::string failure = write_folder(directory, new_show_files(), force); !failure.empty()) {
    report("retrace new", failure);
    return kInputWrong;
  }
  const std::string show = (fs::path(directory) / "show.toml").string();
  std::printf("%s: a new show. Play it with:  retrace play %s --watch\n", directory.c_str(), show.c_str());
  return kDone;
}

}  // namespace

std::vector<FolderFile> new_show_files() {
  std::vector<FolderFile> files;
  for (const TemplateFile& file : kFiles) {
    const auto bytes = file.bytes();
    files.push_back({file.name, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}});
  }
  return files;
}

void add_new_command(CLI::App& app, int& exit_code) {
  auto directory = std::make_shared<std::string>();
  auto force = std::make_shared<bool>(false);
  CLI::App* cmd = app.add_subcommand(
      "new", "Write a small, complete show into a new folder: show.toml with every setting commented, a picture, a "
             "font sheet, a script that uses every command, an end screen and a path");
  cmd->add_option("folder", *directory, "the folder to make (it may exist if it is empty)")->required();
  cmd->add_flag("--force", *force, "replace a folder that holds only the files retrace new writes");
  cmd->callback([directory, force, &exit_code] { exit_code = write_new_show(*directory, *force); });
}

}  // namespace retrace
