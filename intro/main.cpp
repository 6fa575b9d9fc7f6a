// SPDX-License-Identifier: GPL-3.0-or-later
// intro: no arguments, no files; the show is the image built into the program.
#include "host/show.h"
#include "intro/image_file.h"
#include "intro/program.h"

int main() {
  host::WindowRun run;
  run.program_name = "intro";
  run.title = "intro";
  return host::run_show(run, intro::program(intro::builtin_image()));
}
