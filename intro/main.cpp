// intro: no arguments, no files; the show is the image built into the program.
#include "host/show.h"
#include "intro/image_file.h"
#include "intro/intro.h"

int main() {
  intro::IntroBlocks blocks = intro::builtin_image();
  host::WindowRun run;
  run.program_name = "intro";
  run.title = "intro";
  return host::run_show(run, [&blocks](hw::Machine& machine) {
    intro::Intro show(machine, blocks);
    intro::run_intro(show);
  });
}
