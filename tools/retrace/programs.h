// The two programs as the tool runs them on a machine.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "hw/machine.h"
#include "hw/runtime.h"
#include "intro/image.h"
#include "roster/assets.h"

namespace retrace {

// The program body for `intro` with a given image (a fresh copy is run each time).
std::function<void(hw::Machine&)> intro_program(const intro::IntroBlocks& image);
// The program body for `roster`, its run-time given `heap_bytes` of heap.
std::function<void(hw::Machine&)> roster_program(hw::u32 heap_bytes = hw::kDefaultHeapBytes);
// The same with other assets (a roster image file).
std::function<void(hw::Machine&)> roster_program(const roster::RosterAssets& assets,
                                                 hw::u32 heap_bytes = hw::kDefaultHeapBytes);

}  // namespace retrace
