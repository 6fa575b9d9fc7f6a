// roster: no arguments, no files; everything it shows is built in.
#include "host/show.h"
#include "roster/roster.h"

int main() {
  host::WindowRun run;
  run.program_name = "roster";
  run.title = "roster";
  return host::run_show(run, [](hw::Machine& machine) { roster::run_roster(machine); });
}
