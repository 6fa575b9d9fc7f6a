// intro in a web page: the built-in show, the image the page names, or one dropped on it.
#include <memory>

#include "host/browser/page_host.h"
#include "intro/image_file.h"
#include "intro/intro.h"

namespace {

// Each run gets its own copy of the blocks: the show changes them as it plays.
host::browser::Program intro_playing(std::shared_ptr<const intro::IntroBlocks> image) {
  return [image](hw::Machine& pc) {
    auto blocks = std::make_unique<intro::IntroBlocks>(*image);
    intro::Intro show(pc, *blocks);
    intro::run_intro(show);
  };
}

}  // namespace

int main() {
  host::browser::PageProgram program;
  program.name = "intro";
  program.builtin = intro_playing(std::make_shared<const intro::IntroBlocks>(intro::builtin_image()));
  // The three keys the intro's keyboard filter lets through: Escape, keypad minus, keypad plus.
  program.taken_keys = {hw::keys::kEscape, hw::keys::kKeypadMinus, hw::keys::kKeypadPlus};
  program.load_image = [](std::span<const hw::u8> bytes, const std::string& name, std::vector<std::string>& problems) {
    io::Problems found;
    auto blocks = intro::checked_blocks_from_bytes(bytes, name, found);
    problems = found.lines();
    if (!blocks) return host::browser::Program{};
    return intro_playing(std::make_shared<const intro::IntroBlocks>(std::move(*blocks)));
  };
  return host::browser::run_page(program);
}
