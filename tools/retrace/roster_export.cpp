// retrace export roster DIR: the built-in roster assets, one file per member.
//
// Every file is written to a temporary name first and renamed only when all of them were
// written, so a failed export leaves none of them behind.
#include "tools/retrace/roster_export.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "roster/assets.h"

namespace retrace {
namespace {

struct ExportFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

std::vector<ExportFile> roster_files(const roster::RosterAssets& assets) {
  std::vector<ExportFile> files;
  files.push_back({"palette.pal", {assets.palette.begin(), assets.palette.end()}});
  files.push_back({"picture.raw", assets.picture});
  files.push_back({"glyph_table.bin", {assets.glyph_table.begin(), assets.glyph_table.end()}});
  // The sheet as the renderer addresses it: a 320 x 200 buffer with the font in its top rows.
  std::vector<std::uint8_t> sheet(roster::kPictureBytes, 0);
  std::copy(assets.glyph_sheet.begin(), assets.glyph_sheet.end(), sheet.begin());
  files.push_back({"glyph_sheet.raw", std::move(sheet)});
  for (std::size_t k = 0; k < 3; ++k) files.push_back({"sprite" + std::to_string(k + 1) + ".raw", assets.sprites[k]});
  std::vector<std::uint8_t> names;
  for (const auto& text : assets.name_texts) {
    names.push_back(static_cast<std::uint8_t>(text.size()));
    names.insert(names.end(), text.begin(), text.end());
  }
  files.push_back({"names.bin", std::move(names)});
  return files;
}

}  // namespace

int export_roster(const std::string& directory) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(directory, ec) && !fs::is_directory(directory, ec)) {
    std::fprintf(stderr, "retrace export roster: %s is not a directory\n", directory.c_str());
    return 1;
  }
  if (!fs::is_directory(directory, ec) && !fs::create_directories(directory, ec)) {
    std::fprintf(stderr, "retrace export roster: cannot create directory %s: %s\n", directory.c_str(),
                 ec.message().c_str());
    return 1;
  }
  const auto files = roster_files(roster::builtin_assets());
  std::vector<std::string> written;
  const auto discard = [&] {
    for (const auto& path : written) fs::remove(path, ec);
  };
  for (const auto& file : files) {
    const std::string temporary = (fs::path(directory) / (file.name + ".partial")).string();
    std::ofstream out(temporary, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
    out.close();
    if (out.fail()) {
      fs::remove(temporary, ec);
      discard();
      std::fprintf(stderr, "retrace export roster: cannot write %s\n",
                   (fs::path(directory) / file.name).string().c_str());
      return 1;
    }
    written.push_back(temporary);
  }
  for (const auto& file : files) {
    const fs::path final_path = fs::path(directory) / file.name;
    fs::rename(final_path.string() + ".partial", final_path, ec);
    if (ec) {
      std::fprintf(stderr, "retrace export roster: cannot write %s: %s\n", final_path.string().c_str(),
                   ec.message().c_str());
      discard();
      return 1;
    }
  }
  return 0;
}

}  // namespace retrace
