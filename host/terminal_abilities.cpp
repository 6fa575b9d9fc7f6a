// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal_abilities.h"

#include <cstring>
#include <string_view>

namespace host {

namespace {

// The length limits the comparison to a prefix, so "XTerm(390)" matches "XTerm(". An empty or
// shorter version simply compares unequal.
bool version_names(const std::string& version, const char* name) {
  return version.compare(0, std::strlen(name), name) == 0;
}

bool names_st(const char* term) {
  // Must come before the string_view below, which cannot be built from a null pointer.
  if (term == nullptr) return false;
  const std::string_view name = term;
  return name == "st" || name.starts_with("st-") || name.starts_with("stterm");
}

}  // namespace

std::string start_queries(const char* term) {
  std::string queries =
      "\x1b[?u"                                // kitty keyboard flags
      "\x1bP+q524742\x1b\\"                    // XTGETTCAP RGB
      "\x1bP+q5463\x1b\\"                      // XTGETTCAP Tc
      "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";  // DECRQSS SGR
  if (!names_st(term)) {
    queries +=
        "\x1b[?2026$p"  // DECRQM synchronized output
        "\x1b[16t"      // cell size in pixels
        "\x1b[>0q";     // XTVERSION
  }
  return queries + "\x1b[c";  // primary device attributes
}

// Merges one read into the gathered answers and compares the result with a copy taken first, so an
// answer repeated unchanged returns false. The kitty keyboard flag is stored but not compared, as
// decide_abilities does not use it.
bool TerminalAnswers::take(const TerminalInput& input) {
  const TerminalAnswers before = *this;
  if (input.device_attributes_answered) {
    device_attributes = true;
    sixel = sixel || input.sixel;
  }
  kitty_keyboard = kitty_keyboard || input.kitty_keyboard_offered;
  // Two capability names feed this one answer, possibly in separate reads, so a yes outlasts a no:
  // false then true gives true, and so does true then false.
  if (input.rgb_capability) rgb_capability = rgb_capability.value_or(false) || *input.rgb_capability;
  // Tests whether an answer came, not what it said: a later "no" replaces an earlier "yes".
  if (input.direct_colour_sgr) direct_colour_sgr = input.direct_colour_sgr;
  if (input.synchronized_output) synchronized_output = input.synchronized_output;
  // Taken only as a pair, since zero in either means no usable size.
  if (input.cell_width_px > 0 && input.cell_height_px > 0) {
    cell_width_px = input.cell_width_px;
    cell_height_px = input.cell_height_px;
  }
  if (!input.terminal_version.empty()) version = input.terminal_version;
  return device_attributes != before.device_attributes || sixel != before.sixel ||
         rgb_capability != before.rgb_capability || direct_colour_sgr != before.direct_colour_sgr ||
         synchronized_output != before.synchronized_output || cell_width_px != before.cell_width_px ||
         cell_height_px != before.cell_height_px || version != before.version;
}

TerminalAbilities decide_abilities(const TerminalEnvironment& environment, const TerminfoEntry& terminfo,
                                   const TerminalAnswers& answers) {
  TerminalAbilities abilities;
  const bool no_color = environment.no_color != nullptr && environment.no_color[0] != '\0';
  // Without `found`, the default of -1 colours would turn every unknown TERM monochrome. This test
  // comes first, so NO_COLOR wins over COLORTERM and the terminal's own answers.
  if (no_color || (terminfo.found && terminfo.colours < 8)) abilities.colours = TerminalColours::monochrome;
  else if (terminal_colours_for(environment.colorterm) == TerminalColours::truecolor || answers.rgb_capability == true ||
           answers.direct_colour_sgr == true)
    abilities.colours = TerminalColours::truecolor;
  else abilities.colours = TerminalColours::palette256;
  // An unanswered query is an empty optional, which compares unequal to true and so counts as no.
  abilities.synchronized_output = answers.synchronized_output == true;
  abilities.sixel = answers.sixel;
  abilities.xterm = version_names(answers.version, "XTerm(");
  for (const char* name : {"XTerm(", "kitty(", "foot(", "WezTerm "})
    if (version_names(answers.version, name)) abilities.repeat = true;
  abilities.cell_width_px = answers.cell_width_px;
  abilities.cell_height_px = answers.cell_height_px;
  return abilities;
}

std::string terminal_unusable_reason(const char* term) {
  // Only the exact name counts; a null TERM gives the empty reason too.
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return "TERM is dumb, a terminal that cannot move its cursor";
  return {};
}

}  // namespace host
