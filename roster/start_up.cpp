// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the built-in assets become the working buffers of the display loop. The buffers of
// the font, the screens and the name list come from the run-time's heap; when it runs dry the
// run-time stops the program with "Runtime error 203" and the screen left as it is. The copy
// of the palette lies in the program's own data.
#include <algorithm>

#include "roster/roster.h"

namespace roster {

Roster::Roster(hw::Machine& running_on, const RosterAssets& built_in, hw::u32 heap_bytes)
    : machine(running_on),
      runtime(running_on, heap_bytes),
      assets(built_in),
      glyph_sheet(std::make_unique<hw::Segment>()),
      sprite_pixels(std::make_unique<hw::Segment>()),
      base_palette(std::make_unique<hw::Segment>()) {}

namespace {

void fill_from(hw::Segment& segment, const std::vector<u8>& bytes, u16 offset = 0) {
  for (std::size_t i = 0; i < bytes.size(); ++i) segment.set_byte(static_cast<u16>(offset + i), bytes[i]);
}

}  // namespace

void load_font(Roster& roster) {
  roster.line_buffer = &roster.runtime.get_mem(kLineBufferBytes);
  roster.blank_line = &roster.runtime.get_mem(kLineBufferBytes);
  for (u16 i = 0; i < kLineBytes; ++i) roster.blank_line->set_byte(i, 0);
  // The sheet sits in the top rows of a 320 x 200 buffer; the rows below stay 0.
  fill_from(*roster.glyph_sheet, roster.assets.glyph_sheet);
}

void load_sprites(Roster& roster) {
  u16 offset = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    roster.sprite_offsets[k] = offset;
    fill_from(*roster.sprite_pixels, roster.assets.sprites[k], offset);
    offset = static_cast<u16>(offset + kSpriteShapes[k].bytes());
  }
}

void load_palette(Roster& roster) {
  hw::Segment& base = *roster.base_palette;
  for (u16 i = 0; i < kPaletteBytes; ++i) base.set_byte(i, roster.assets.palette[i]);
  // Entry by entry, as the DAC takes it: the index to 3C8h, then red, green, blue to 3C9h.
  for (unsigned n = 0; n < 256; ++n) {
    const u16 at = static_cast<u16>(3 * n);
    const std::array<u8, 3> rgb = {base.byte(at), base.byte(static_cast<u16>(at + 1)),
                                   base.byte(static_cast<u16>(at + 2))};
    roster.machine.write_dac(static_cast<u8>(n), rgb);
  }
}

void build_screens(Roster& roster) {
  roster.work_screen = &roster.runtime.get_mem(kPictureBytes);
  roster.clean_picture = &roster.runtime.get_mem(kPictureBytes);
  fill_from(*roster.work_screen, roster.assets.picture);
  fill_from(*roster.clean_picture, roster.assets.picture);
}

void build_name_list(Roster& roster) {
  hw::Segment& list = roster.runtime.get_mem(kNameListBytes);
  roster.name_list = &list;
  for (u16 k = 0; k < kNameEntries; ++k) {
    const u16 entry = static_cast<u16>(k * kNameEntryBytes);
    if (k >= kNameCount) {
      list.set_byte(entry, 0);
      continue;
    }
    const auto& text = roster.assets.name_texts[k];
    const std::size_t length = std::min(text.size(), kMaxTextLength);  // a longer text keeps its first 255
    list.set_byte(entry, static_cast<u8>(length));
    for (std::size_t i = 0; i < length; ++i) list.set_byte(static_cast<u16>(entry + 1 + i), text[i]);
  }
}

}  // namespace roster
