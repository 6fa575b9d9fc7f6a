// retrace export roster DIR: the built-in roster assets as the editable sources that
// `retrace build` reads (roster.toml, PNG pictures, names.txt), or with --raw as one binary
// file per member.
//
// Every file is written to a temporary name first and renamed only when all of them were
// written, so a failed write leaves none of them behind.
#include "tools/retrace/roster_export.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "io/output_file.h"
#include "authoring/roster_sources.h"
#include "roster/assets.h"
#include "tools/retrace/commands.h"

namespace retrace {
namespace {

using ExportFile = authoring::SourceFile;

std::vector<ExportFile> raw_roster_files(const roster::RosterAssets& assets) {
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

int export_roster(const std::string& directory, bool raw) {
  const std::string name = "retrace export roster";
  struct stat st {};
  if (::stat(directory.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) {
      report(name, "cannot write into " + directory + ": it is not a directory");
      return kInputWrong;
    }
  } else if (::mkdir(directory.c_str(), 0777) != 0) {
    report(name, "cannot make directory " + directory + ": " + std::strerror(errno));
    return kInputWrong;
  }
  // Every file is written before any is renamed into place.
  std::vector<io::OutputFile> outputs;
  const auto& assets = roster::builtin_assets();
  for (const auto& file : raw ? raw_roster_files(assets) : authoring::roster_sources(assets)) {
    const std::string path = directory + "/" + file.name;
    std::string reason;
    auto out = io::OutputFile::open(path, reason);
    if (out) out->write(file.bytes.data(), file.bytes.size());
    if (!out) {
      report(name, "cannot write " + path + ": " + reason);
      return kInputWrong;
    }
    outputs.push_back(std::move(*out));
  }
  for (auto& out : outputs) {
    if (const std::string reason = out.commit(); !reason.empty()) {
      report(name, "cannot write " + out.path() + ": " + reason);
      return kInputWrong;
    }
  }
  return kDone;
}

}  // namespace retrace
