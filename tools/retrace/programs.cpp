#include "tools/retrace/programs.h"

#include <memory>

#include "intro/intro.h"
#include "roster/roster.h"

namespace retrace {

std::function<void(hw::Machine&)> intro_program(const intro::IntroBlocks& image) {
  auto shipped = std::make_shared<intro::IntroBlocks>(image);
  return [shipped](hw::Machine& pc) {
    auto blocks = std::make_unique<intro::IntroBlocks>(*shipped);
    intro::Intro show(pc, *blocks);
    intro::run_intro(show);
  };
}

std::function<void(hw::Machine&)> roster_program(hw::u32 heap_bytes) {
  return [heap_bytes](hw::Machine& pc) { roster::run_roster(pc, heap_bytes); };
}

std::function<void(hw::Machine&)> roster_program(const roster::RosterAssets& assets, hw::u32 heap_bytes) {
  auto kept = std::make_shared<roster::RosterAssets>(assets);
  return [kept, heap_bytes](hw::Machine& pc) { roster::run_roster_with_assets(pc, *kept, heap_bytes); };
}

}  // namespace retrace
