// SPDX-License-Identifier: GPL-3.0-or-later
// The roster as a machine program: what the roster program, its web page, the retrace tool and
// the tests run.
#pragma once

#include <functional>

#include "hw/machine.h"
#include "roster/assets.h"
#include "roster/runtime.h"

namespace roster {

// The roster with its built-in assets, its run-time given `heap_bytes` of heap.
std::function<void(hw::Machine&)> program(hw::u32 heap_bytes = kDefaultHeapBytes);
// The same with other assets (a roster image file).
std::function<void(hw::Machine&)> program(const RosterAssets& assets, hw::u32 heap_bytes = kDefaultHeapBytes);

}  // namespace roster
