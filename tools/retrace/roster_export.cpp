// SPDX-License-Identifier: GPL-3.0-or-later
// retrace export roster DIR: the built-in roster assets as the editable sources that
// `retrace build` reads (roster.toml, PNG pictures, names.txt), or with --raw as one binary
// file per member.
//
// The folder must be new or empty (--force: or hold only these files); it appears with every
// file in it or not at all.
#include "tools/retrace/roster_export.h"

#include <algorithm>
#include <vector>

#include "authoring/roster_sources.h"
#include "roster/assets.h"
#include "tools/retrace/commands.h"
#include "tools/retrace/write_folder.h"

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

int export_roster(const std::string& directory, bool raw, bool force) {
  const auto& assets = roster::builtin_assets();
  const std::vector<ExportFile> exported = raw ? raw_roster_files(assets) : authoring::roster_sources(assets);
  std::vector<FolderFile> files;
  for (const ExportFile& file : exported) {
    files.push_back({file.name, {reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()}});
  }
  if (const std::string failure = write_folder(directory, files, force); !failure.empty()) {
    report("retrace export roster", failure);
    return kInputWrong;
  }
  return kDone;
}

}  // namespace retrace
