// SPDX-License-Identifier: GPL-3.0-or-later
// The roster's sources, a roster.toml with the PNGs and names.txt it names, through the
// builder that `retrace build roster.toml` runs. The input is a folder (fuzz/fuzz_folder.h).
// A build either gives assets that pass every check or names its problems, one line each;
// and assets that built write back (as `retrace export roster` does) into sources that build
// into the same image bytes.
#include <cstdint>
#include <cstdlib>

#include "authoring/roster_sources.h"
#include "fuzz/fuzz_folder.h"
#include "roster/assets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzing::ScratchFolder folder;
  folder.fill(fuzzing::split_folder_input(data, size, "roster.toml"));
  const authoring::RosterBuild build = authoring::build_roster(folder.file("roster.toml"));
  fuzzing::check_problem_lines(build.problems);
  if (!build.assets) {
    if (build.problems.empty()) std::abort();
    return 0;
  }
  if (!build.problems.empty() || !roster::check_assets(*build.assets).empty()) std::abort();

  const std::vector<roster::u8> image = roster::pack_assets(*build.assets);
  std::vector<authoring::SourceFile> exported = authoring::roster_sources(*build.assets);
  std::vector<fuzzing::InputFile> files;
  for (const authoring::SourceFile& f : exported) {
    files.push_back({f.name, {reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size()}});
  }
  folder.fill(files);
  const authoring::RosterBuild again = authoring::build_roster(folder.file("roster.toml"));
  if (!again.assets || roster::pack_assets(*again.assets) != image) std::abort();
  return 0;
}
