// The two programs as the tool runs them on a machine.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "hw/machine.h"
#include "intro/image.h"

namespace retrace {

// The program body for `intro` with a given image (a fresh copy is run each time).
std::function<void(hw::Machine&)> intro_program(const intro::IntroBlocks& image);
std::function<void(hw::Machine&)> roster_program();

}  // namespace retrace
