// retrace check and retrace export.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "intro/image_file.h"
#include "tools/retrace/commands.h"
#include "tools/retrace/roster_export.h"

namespace retrace {
namespace {

int run_check(const std::string& path) {
  std::vector<std::string> errors;
  auto blocks = intro::load_image_file(path, errors);
  if (!blocks) {
    for (const auto& e : errors) std::printf("%s\n", e.c_str());
    return 1;
  }
  std::printf("%s: %s\n", path.c_str(), intro::describe_image(*blocks).c_str());
  return 0;
}

// Writes through a temporary file, so that a failed export leaves nothing half-written.
int write_whole_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const std::string temporary = path + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
      std::remove(temporary.c_str());
      std::fprintf(stderr, "retrace export: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "retrace export: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

void add_check_command(CLI::App& app, int& exit_code) {
  auto path = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand("check", "Check an intro image file against every content limit");
  cmd->add_option("file", *path, "intro image file")->required();
  cmd->callback([path, &exit_code] { exit_code = run_check(*path); });
}

void add_export_command(CLI::App& app, int& exit_code) {
  auto what = std::make_shared<std::string>();
  auto where = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand("export", "Write the built-in content: intro FILE or roster DIR");
  cmd->add_option("what", *what, "intro or roster")->required()->check(CLI::IsMember({"intro", "roster"}));
  cmd->add_option("destination", *where, "the image file (intro) or directory (roster)")->required();
  cmd->callback([what, where, &exit_code] {
    if (*what == "intro") {
      const auto bytes = intro::builtin_image_bytes();
      exit_code = write_whole_file(*where, bytes.data(), bytes.size());
    } else {
      exit_code = export_roster(*where);
    }
  });
}

}  // namespace retrace
