// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/retrace/show_source.h"

#include <algorithm>
#include <filesystem>

#include "authoring/problems.h"
#include "io/problems.h"
#include "authoring/roster_sources.h"
#include "authoring/show_builder.h"
#include "intro/image_file.h"
#include "intro/program.h"
#include "roster/assets.h"
#include "roster/program.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;

// The largest roster image: a full sheet and the longest texts. Anything larger than both
// image kinds is refused before it is read whole.
constexpr std::size_t kLargestRosterImage = 16 + 768 + 64'000 + 512 + 2 + 64'000 + 6'000 + 12 * 256;
constexpr std::size_t kLargestImage = std::max<std::size_t>(kLargestRosterImage, intro::kImageFileBytes);

bool is_source(const std::string& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored) || fs::path(path).extension() == ".toml";
}

LoadedShow roster_show(const roster::RosterAssets& assets, hw::u32 heap_bytes) {
  LoadedShow show;
  show.kind = LoadedShow::Kind::roster;
  show.program = roster::program(assets, heap_bytes);
  show.description = roster::describe_assets(assets);
  return show;
}

LoadedShow intro_show(const intro::IntroBlocks& blocks) {
  LoadedShow show;
  show.program = intro::program(blocks);
  show.description = intro::describe_image(blocks);
  return show;
}

}  // namespace

LoadedShow load_image(const std::string& path, hw::u32 heap_bytes) {
  LoadedShow show;
  std::string reason;
  io::InputsRead inputs;
  const auto file = io::read_input_file(path, kLargestImage, "intro or roster image", reason);
  if (!file) {
    show.problems.push_back(io::format_problem({path}, "cannot read: " + reason));
  } else {
    inputs.note(path, file->identity);
    std::string error;
    const std::span<const hw::u8> data(reinterpret_cast<const hw::u8*>(file->bytes.data()), file->bytes.size());
    if (data.size() >= roster::kImageMagic.size() &&
        std::equal(roster::kImageMagic.begin(), roster::kImageMagic.end(), data.begin())) {
      if (auto assets = roster::unpack_assets(data, error); !assets) {
        show.problems.push_back(io::format_problem({path}, error));
      } else if (const auto faults = roster::check_assets(*assets); !faults.empty()) {
        for (const auto& fault : faults) show.problems.push_back(io::format_problem({path}, roster::describe(fault)));
      } else {
        show = roster_show(*assets, heap_bytes);
        // Valid, but it would show no name: an image is not refused for that, as its
        // sources are.
        if (!roster::names_can_show(*assets)) {
          show.warnings.push_back(io::format_problem({path}, "warning: " + roster::hidden_names_problem()));
        }
      }
    } else if (auto blocks = intro::blocks_from_bytes(data, error); !blocks) {
      show.problems.push_back(io::format_problem({path}, error));
    } else if (const auto faults = intro::check_image(*blocks); !faults.empty()) {
      for (const auto& fault : faults) show.problems.push_back(io::format_problem({path}, fault.line()));
    } else {
      show = intro_show(*blocks);
      for (const auto& warning : intro::check_visibility(*blocks)) {
        show.warnings.push_back(io::format_problem({path}, "warning: " + warning.line()));
      }
    }
  }
  show.inputs = std::move(inputs);
  show.source_files = {path};
  return show;
}

LoadedShow load_show(const std::string& source, hw::u32 heap_bytes) {
  if (!is_source(source)) return load_image(source, heap_bytes);
  LoadedShow show;
  if (authoring::is_roster_source(source)) {
    authoring::RosterBuild build = authoring::build_roster(source);
    if (build.assets) show = roster_show(*build.assets, heap_bytes);
    show.kind = LoadedShow::Kind::roster;
    show.problems = std::move(build.problems);
    show.warnings = std::move(build.warnings);
    show.inputs = std::move(build.inputs);
    show.source_files = std::move(build.source_files);
  } else {
    authoring::BuildResult build = authoring::build_show(source);
    if (build.blocks) show = intro_show(*build.blocks);
    show.problems = std::move(build.problems);
    show.warnings = std::move(build.warnings);
    show.inputs = std::move(build.inputs);
    show.source_files = std::move(build.source_files);
  }
  return show;
}

}  // namespace retrace
