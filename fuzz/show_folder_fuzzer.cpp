// SPDX-License-Identifier: GPL-3.0-or-later
// A whole intro show folder, show.toml with the picture, font sheet, script, end screen and
// path it names, through the builder that `retrace build show.toml` runs. The input is a
// folder (fuzz/fuzz_folder.h). A build either gives an image that passes every check of
// `retrace check` or names its problems, one line each; warnings are lines of the same form.
#include <cstdint>
#include <cstdlib>

#include "authoring/show_builder.h"
#include "fuzz/fuzz_folder.h"
#include "intro/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzing::ScratchFolder folder;
  folder.fill(fuzzing::split_folder_input(data, size, "show.toml"));
  const authoring::BuildResult build = authoring::build_show(folder.file("show.toml"));
  fuzzing::check_problem_lines(build.problems);
  fuzzing::check_problem_lines(build.warnings);
  if (!build.blocks) {
    if (build.problems.empty()) std::abort();
    return 0;
  }
  if (!build.problems.empty() || !intro::check_image(*build.blocks).empty()) std::abort();
  return 0;
}
