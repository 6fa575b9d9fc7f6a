// SPDX-License-Identifier: GPL-3.0-or-later
#include "intro/program.h"

#include <memory>

#include "intro/intro.h"

namespace intro {

std::function<void(hw::Machine&)> program(const IntroBlocks& image) {
  auto shipped = std::make_shared<const IntroBlocks>(image);
  return [shipped](hw::Machine& machine) {
    auto blocks = std::make_unique<IntroBlocks>(*shipped);
    Intro show(machine, *blocks);
    run_intro(show);
  };
}

}  // namespace intro
