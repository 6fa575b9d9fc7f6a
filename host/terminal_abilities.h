// SPDX-License-Identifier: GPL-3.0-or-later
// What the terminal can do, and how the host finds out: its environment (TERM through
// terminfo, COLORTERM, NO_COLOR), then what it answers at start to a few queries, sent with
// a short time-out. Only what it says yes to is used.
//
// | asked | answer | what it changes |
// |---|---|---|
// | XTGETTCAP "RGB" and "Tc", DECRQSS of SGR after a 24-bit colour | known / colour kept | 24-bit colour instead of the 256-colour palette |
// | DECRQM 2026 | mode known | frames inside synchronized updates |
// | the kitty keyboard flags | any | real key releases (host/terminal_keys.h) |
// | primary device attributes (DA1) | any | the terminal answers: frames paced by status reports (attribute 4, sixel graphics, is kept for a sixel picture) |
// | XTWINOPS 16t | cell size in pixels | the picture keeps 4:3 in cells that are not 1:2 |
// | XTVERSION | "XTerm(...)" | keypad keys that Num Lock does not change; REP |
//
// DA1 goes last: every terminal answers it, so its answer says that any query still
// unanswered never will be. A terminal that answers nothing gets the plainest output.
#pragma once

#include <optional>
#include <string>

#include "host/terminal_keys.h"
#include "host/terminal_picture.h"

namespace host {

// The queries sent at start, in order. The 24-bit colour set for DECRQSS is reset at once.
// st (TERM st, st-*, stterm*) is not asked DECRQM, XTWINOPS or XTVERSION: it answers
// none of them and prints a line on its standard error for each.
std::string start_queries(const char* term);

// What terminfo says about a terminal type. `found` is false for a name it does not know.
struct TerminfoEntry {
  bool found = false;
  int colours = -1;  // -1: no colour at all
};
TerminfoEntry look_up_terminfo(const char* term);

// The answers gathered so far.
struct TerminalAnswers {
  bool device_attributes = false;
  bool kitty_keyboard = false;
  bool sixel = false;
  std::optional<bool> rgb_capability, direct_colour_sgr, synchronized_output;
  int cell_width_px = 0, cell_height_px = 0;
  std::string version;
  // Takes what one read brought; true when it held any answer that changes the abilities.
  bool take(const TerminalInput& input);
};

struct TerminalEnvironment {
  const char* term = nullptr;
  const char* colorterm = nullptr;
  const char* no_color = nullptr;
};

struct TerminalAbilities {
  TerminalColours colours = TerminalColours::palette256;
  bool synchronized_output = false;
  bool repeat = false;  // REP (CSI n b) repeats the last character
  bool sixel = false;
  bool xterm = false;   // xterm itself, by its version answer: its private keypad modes
  int cell_width_px = 0, cell_height_px = 0;
  friend bool operator==(const TerminalAbilities&, const TerminalAbilities&) = default;
};

// - Colours: monochrome under NO_COLOR (set and not empty) or for a TERM whose terminfo
//   entry has no colours (xterm-mono, vt100); else 24-bit where COLORTERM says "truecolor"
//   or "24bit" or the terminal answered yes to RGB/Tc or kept the 24-bit colour; else the
//   256-colour palette.
// - REP only where the terminal named itself as one that repeats any character with it
//   (xterm, kitty, foot, WezTerm): many terminals take TERM=xterm-256color and lack it, and
//   tmux repeats only ASCII characters, not the block characters.
TerminalAbilities decide_abilities(const TerminalEnvironment& environment, const TerminfoEntry& terminfo,
                                   const TerminalAnswers& answers);

// Why the terminal cannot show the picture at all (TERM is dumb), or empty.
std::string terminal_unusable_reason(const char* term);

}  // namespace host
