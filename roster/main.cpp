// SPDX-License-Identifier: GPL-3.0-or-later
// roster: no arguments, no files; everything it shows is built in.
#include "host/show.h"
#include "roster/program.h"

int main() {
  host::WindowRun run;
  run.program_name = "roster";
  run.title = "roster";
  return host::run_show(run, roster::program());
}
