// SPDX-License-Identifier: GPL-3.0-or-later
// A roster on a bare machine (no host), with the built-in assets, for driving its
// operations one by one.
#pragma once

#include <string>
#include <vector>

#include "hw/machine.h"
#include "roster/roster.h"

namespace roster_tests {

struct RosterRig {
  hw::Machine machine;
  roster::Roster roster{machine, roster::builtin_assets()};

  // A length-prefixed text at offset 0 of `text`.
  static void put_text(hw::Segment& text, const std::vector<hw::u8>& codes) {
    text.set_byte(0, static_cast<hw::u8>(codes.size()));
    for (std::size_t i = 0; i < codes.size(); ++i) text.set_byte(static_cast<hw::u16>(1 + i), codes[i]);
  }
  static std::vector<hw::u8> codes(const std::string& s) { return {s.begin(), s.end()}; }

  hw::u8 line(int x, int r) const { return roster.line_buffer->byte(static_cast<hw::u16>(r * 320 + x)); }
  hw::u8 sheet(int x, int y) const { return roster.glyph_sheet->byte(static_cast<hw::u16>(y * 320 + x)); }
  hw::u8 screen(int x, int y) const { return machine.vga().display_memory()[static_cast<std::size_t>(y * 320 + x)]; }
  const hw::u8* dac_entry(int n) const { return &machine.vga().dac().state().colours[static_cast<std::size_t>(3 * n)]; }
};

}  // namespace roster_tests
