// SPDX-License-Identifier: GPL-3.0-or-later
#include "roster/program.h"

#include <memory>

#include "roster/roster.h"

namespace roster {

std::function<void(hw::Machine&)> program(hw::u32 heap_bytes) {
  return [heap_bytes](hw::Machine& machine) { run_roster(machine, heap_bytes); };
}

std::function<void(hw::Machine&)> program(const RosterAssets& assets, hw::u32 heap_bytes) {
  // The returned function may outlive the caller's assets, and Roster holds only a reference to
  // them, so it owns a copy; copies of the function share that one.
  auto kept = std::make_shared<const RosterAssets>(assets);
  return [kept, heap_bytes](hw::Machine& machine) { run_roster_with_assets(machine, *kept, heap_bytes); };
}

}  // namespace roster
