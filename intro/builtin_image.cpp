// SPDX-License-Identifier: GPL-3.0-or-later
// The image built into intro, made from assets/intro by the build.
#include <stdexcept>

#include "intro/image_file.h"

namespace intro {

IntroBlocks builtin_image() {
  std::string error;
  auto blocks = blocks_from_bytes(builtin_image_bytes(), error);
  if (!blocks) throw std::logic_error("built-in intro image: " + error);
  return std::move(*blocks);
}

}  // namespace intro
