// SPDX-License-Identifier: GPL-3.0-or-later
// roster in a web page: everything it shows is built in; any key ends it.
#include "host/browser/page_host.h"
#include "roster/program.h"

int main() {
  host::browser::PageProgram program;
  program.name = "roster";
  program.builtin = roster::program();
  return host::browser::run_page(program);
}
