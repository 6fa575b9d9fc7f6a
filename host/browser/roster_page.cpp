// roster in a web page: everything it shows is built in; any key ends it.
#include "host/browser/page_host.h"
#include "roster/roster.h"

int main() {
  host::browser::PageProgram program;
  program.name = "roster";
  program.builtin = [](hw::Machine& pc) { roster::run_roster(pc); };
  return host::browser::run_page(program);
}
