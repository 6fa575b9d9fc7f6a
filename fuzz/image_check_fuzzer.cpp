// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and checking intro images: any bytes give either an image or clear refusals, and a
// refused image names every problem on a line of its own, as each warning is.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  if (!intro::blocks_from_bytes({data, size}, error) && size != intro::kImageFileBytes && error.empty()) std::abort();
  std::size_t consumed = 0;
  const intro::IntroBlocks blocks = fuzzing::image_from_input(data, size, consumed);
  for (const intro::ImageProblem& problem : intro::check_image(blocks)) {
    if (problem.field.empty() || problem.message.empty() || problem.line().find('\n') != std::string::npos) std::abort();
  }
  // The visibility warnings read glyphs, palette and script of any image, valid or not.
  for (const intro::ImageProblem& warning : intro::check_visibility(blocks)) {
    if (warning.field.empty() || warning.message.empty() || warning.line().find('\n') != std::string::npos) std::abort();
  }
  (void)intro::describe_image(blocks);
  return 0;
}
