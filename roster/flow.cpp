// SPDX-License-Identifier: GPL-3.0-or-later
// The display loop. It never waits for the retrace: every pass composes one frame and runs as
// fast as the processor allows, so the names rise one row per pass and the flicker and the
// flashes are chances per pass.
//
// Per pass: the current line is laid behind the picture in work_screen (only onto colour-0
// pixels, darker near both ends of its path), rows 40..199 go to the screen in one block, the
// rows under the line are restored from clean_picture, the line moves up a row, DAC entry 132
// is written (brighter one time in twenty), and each sprite has its chance to flash straight
// onto the screen until the next pass copies over it. Random numbers are drawn in the same
// order in every pass: one for the light, then one per sprite, hit or miss.
#include <algorithm>

#include "roster/roster.h"

namespace roster {

void merge_line(Roster& roster, s16 y) {
  if (y <= kLastMergedRow - 1) return;
  const hw::Segment& line = *roster.line_buffer;
  hw::Segment& screen = *roster.work_screen;
  // Near the ends of the path the colour moves down its eight-entry ramp toward black:
  // rows 49..55 add 7..1 and rows 143..150 add 0..7.
  int shift = 0;
  if (y < 56) shift = 56 - y;
  if (y > 142) shift = y - 143;
  const u16 base = static_cast<u16>(static_cast<u16>(y) * 320u);
  for (u16 i = 0; i < kMergedBytes; ++i) {
    const u8 p = line.byte(i);
    const u16 at = static_cast<u16>(base + i);
    if (p != 0 && screen.byte(at) == 0) screen.set_byte(at, static_cast<u8>(p + shift));
  }
}

void flicker_light(Roster& roster) {
  const u16 n = roster.runtime.random_below(kFlickerChances);
  const u8 entry = n == 1 ? kFlareEntry : kLightEntry;
  // The grey is written as three equal components: the red of the chosen base entry.
  const u8 grey = roster.base_palette->byte(static_cast<u16>(3 * entry));
  const std::array<u8, 3> rgb = {grey, grey, grey};
  roster.machine.write_dac(kLightEntry, rgb);
}

void flash_sprite(Roster& roster, int k) {
  if (roster.runtime.random_below(kFlashChances) != 1) return;
  const SpriteShape& shape = kSpriteShapes[static_cast<std::size_t>(k - 1)];
  const u16 pixels = roster.sprite_offsets[static_cast<std::size_t>(k - 1)];
  hw::DisplayWindow& screen = roster.machine.vga_frame();
  for (u16 x = 0; x < shape.width; ++x) {
    for (u16 y = 0; y < shape.height; ++y) {
      const u8 p = roster.sprite_pixels->byte(static_cast<u16>(pixels + x * shape.height + y));
      if (p != 0) screen.write(static_cast<u16>((shape.top + y) * hw::kGraphicsImageWidth + shape.left + x), p);
    }
  }
  roster.runtime.delay_ms(kFlashPause_ms);
}

void start_roster(Roster& roster) {
  hw::Machine& machine = roster.machine;
  load_font(roster);
  load_sprites(roster);
  machine.set_video_mode(hw::kModeGraphics320x200);
  load_palette(roster);  // after the mode set, which reloads the DAC
  roster.runtime.randomize();
  build_screens(roster);
  build_name_list(roster);
  roster.text_row = kFirstTextRow;
  render_line(roster, *roster.name_list, 0);
  roster.next_name = 2;
  // The top rows never change: they go to the screen once.
  machine.vga_frame().copy_from(0, roster.assets.picture.data(), kTopRows * 320u);
}

void run_frame(Roster& roster) {
  hw::Machine& machine = roster.machine;
  merge_line(roster, roster.text_row);
  machine.vga_frame().copy_from(kTopRows * 320u, *roster.work_screen, kTopRows * 320u, kShownBytes);
  // Take the line out again: the rows it can cover, cut at the bottom of the screen.
  const int first_row = std::max<int>(roster.text_row, 0);
  const int last_row = std::min<int>(roster.text_row + kRestoreRows - 1, hw::kFrameRows - 1);
  if (last_row >= first_row) {
    const u16 at = static_cast<u16>(first_row * hw::kGraphicsImageWidth);
    roster.runtime.move(*roster.clean_picture, at, *roster.work_screen, at,
                        static_cast<u32>((last_row - first_row + 1) * hw::kGraphicsImageWidth));
  }
  roster.text_row = static_cast<s16>(roster.text_row - 1);
  if (roster.text_row < kLastTextRow) {
    roster.text_row = kFirstTextRow;
    render_line(roster, *roster.name_list, static_cast<u16>((roster.next_name - 1) * kNameEntryBytes));
    roster.next_name = static_cast<u16>(roster.next_name + 1);
    if (roster.next_name > kNameCount) roster.next_name = 1;
  }
  flicker_light(roster);
  for (int k = 1; k <= 3; ++k) flash_sprite(roster, k);
}

void run_roster(hw::Machine& machine, hw::u32 heap_bytes) {
  run_roster_with_assets(machine, builtin_assets(), heap_bytes);
}

void run_roster_with_assets(hw::Machine& machine, const RosterAssets& assets, hw::u32 heap_bytes) {
  const auto roster = std::make_unique<Roster>(machine, assets, heap_bytes);
  start_roster(*roster);
  do {
    run_frame(*roster);
  } while (!roster->runtime.key_pressed());  // the key stays in the BIOS buffer
  machine.set_video_mode(hw::kModeText80x25);
  roster->runtime.halt();
}

}  // namespace roster
