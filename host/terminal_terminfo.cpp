// SPDX-License-Identifier: GPL-3.0-or-later
// terminfo through ncurses' tinfo, in a file of its own: term.h defines macros named after
// every capability (columns, lines, ...) that would clash with ordinary names elsewhere.
#include "host/terminal_abilities.h"

// Last, so that their macros reach nothing but the code below.
#include <curses.h>
#include <term.h>

namespace host {

TerminfoEntry look_up_terminfo(const char* term) {
  TerminfoEntry entry;
  if (term == nullptr || *term == '\0') return entry;
  int error = 0;
  TERMINAL* before = cur_term;
  if (setupterm(const_cast<char*>(term), -1, &error) != OK) {
    set_curterm(before);
    return entry;
  }
  entry.found = true;
  entry.colours = tigetnum(const_cast<char*>("colors"));
  if (entry.colours < 0) entry.colours = -1;
  TERMINAL* looked_up = set_curterm(before);
  del_curterm(looked_up);
  return entry;
}

}  // namespace host
