// retrace new DIR: a small, complete show folder that builds and plays as it stands, for an
// author to change file by file (best with `retrace play DIR/show.toml --watch`).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "io/output_file.h"
#include "tools/retrace/commands.h"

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

int write_new_show(const std::string& directory) {
  const std::string name = "retrace new";
  std::error_code ec;
  if (fs::exists(directory, ec)) {
    if (!fs::is_directory(directory, ec)) {
      report(name, directory + " exists and is not a folder");
      return kInputWrong;
    }
    if (!fs::is_empty(directory, ec)) {
      report(name, directory + " is not empty; name a new folder or an empty one");
      return kInputWrong;
    }
  }
  const bool made = !fs::exists(directory, ec);
  if (made && !fs::create_directories(directory, ec)) {
    report(name, "cannot make the folder " + directory + ": " + ec.message());
    return kInputWrong;
  }
  // Every file is written before any is put in place; nothing half made stays behind.
  const auto give_up = [&](const std::string& problem) {
    report(name, problem);
    if (made) fs::remove_all(directory, ec);
    return kInputWrong;
  };
  std::vector<io::OutputFile> outputs;
  for (const TemplateFile& file : kFiles) {
    const std::string path = (fs::path(directory) / file.name).string();
    std::string reason;
    auto out = io::OutputFile::open(path, reason);
    if (!out) return give_up("cannot write " + path + ": " + reason);
    const auto bytes = file.bytes();
    out->write(bytes.data(), bytes.size());
    outputs.push_back(std::move(*out));
  }
  for (auto& out : outputs) {
    if (const std::string reason = out.commit(); !reason.empty()) {
      for (const TemplateFile& file : kFiles) fs::remove(fs::path(directory) / file.name, ec);
      return give_up("cannot write " + out.path() + ": " + reason);
    }
  }
  const std::string show = (fs::path(directory) / "show.toml").string();
  std::printf("%s: a new show. Play it with:  retrace play %s --watch\n", directory.c_str(), show.c_str());
  return kDone;
}

}  // namespace

void add_new_command(CLI::App& app, int& exit_code) {
  auto directory = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand(
      "new", "Write a small, complete show into a new folder: show.toml with every setting commented, a picture, a "
             "font sheet, a script that uses every command, an end screen and a path");
  cmd->add_option("folder", *directory, "the folder to make (it may exist if it is empty)")->required();
  cmd->callback([directory, &exit_code] { exit_code = write_new_show(*directory); });
}

}  // namespace retrace
