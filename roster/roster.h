// SPDX-License-Identifier: GPL-3.0-or-later
// The roster display: names rising behind a picture, a flickering light and flashing bolts.
//
// `run_roster` is the program. The pieces below are its state and its operations, in the
// order the program uses them: the start-up operations that turn the built-in assets into
// working buffers, the proportional text renderer, and the steps of the display loop.
#pragma once

#include <array>
#include <memory>

#include "hw/machine.h"
#include "roster/assets.h"
#include "roster/runtime.h"

namespace roster {

// Sizes of the working buffers, each obtained from the run-time's heap.
inline constexpr u16 kLineRows = 21;
inline constexpr u16 kLineBytes = kLineRows * kLineWidth;  // 6,720: rows 0..20 of 320 pixels
inline constexpr u16 kLineBufferBytes = kLineBytes + 1;  // and one spare byte nothing reads
inline constexpr u16 kNameEntryBytes = 256;
inline constexpr u16 kNameEntries = 19;
inline constexpr u16 kNameListBytes = kNameEntries * kNameEntryBytes;  // 4,864

// The rows a text passes on its way up: merged from row 150 up to row 49, absent from 48 to
// 40, then the next text starts at 150 again. The top 40 screen rows are written once.
inline constexpr s16 kFirstTextRow = 150;
inline constexpr s16 kLastTextRow = 40;
inline constexpr s16 kLastMergedRow = 49;
inline constexpr u16 kTopRows = 40;
inline constexpr u16 kShownBytes = (hw::kFrameRows - kTopRows) * hw::kGraphicsImageWidth;  // 51,200: rows 40..199
inline constexpr u16 kRestoreRows = 58;
// One merge takes rows 0..19 of the line and the first pixel of row 20.
inline constexpr u16 kMergedBytes = 6'401;

// Chances per frame: the light flares when random_below(20) gives 1, a sprite flashes when
// random_below(50) gives 1, and stays on screen for a 5 ms pause.
inline constexpr u16 kFlickerChances = 20;
inline constexpr u16 kFlashChances = 50;
inline constexpr u16 kFlashPause_ms = 5;
inline constexpr u8 kLightEntry = 132;
inline constexpr u8 kFlareEntry = 133;

struct Roster {
  Roster(hw::Machine& running_on, const RosterAssets& built_in, hw::u32 heap_bytes = kDefaultHeapBytes);

  hw::Machine& machine;
  Runtime runtime;  // the program's run-time library, with the heap DOS left it
  const RosterAssets& assets;

  // The program's own data, as its image holds it: the glyph sheet (a 320 x 200 buffer whose
  // top rows hold the font), the three sprites' pixel blocks, one after the other, and the
  // copy of the palette that the light's flicker reads.
  std::unique_ptr<hw::Segment> glyph_sheet;
  std::unique_ptr<hw::Segment> sprite_pixels;
  std::array<u16, 3> sprite_offsets{};
  std::unique_ptr<hw::Segment> base_palette;

  // Working buffers from the run-time's heap (null until their start-up operation ran).
  hw::Segment* work_screen = nullptr;
  hw::Segment* clean_picture = nullptr;
  hw::Segment* line_buffer = nullptr;
  hw::Segment* blank_line = nullptr;
  hw::Segment* name_list = nullptr;

  s16 text_row = kFirstTextRow;  // the screen row of line_buffer row 0 in this frame
  u16 next_name = 1;             // 1-based number of the name_list entry to render next
};

// --- Start-up operations ---
void load_font(Roster& roster);
void load_sprites(Roster& roster);
void load_palette(Roster& roster);
void build_screens(Roster& roster);
void build_name_list(Roster& roster);

// --- The text renderer: texts are length-prefixed, a length byte at `offset` ---
// Draws the text centred into line_buffer after clearing it. A text wider than the line is
// clipped to it: the middle of it shows, and nothing lands outside rows 0..20, columns 0..319.
// Pen advances and the line's width are the font's (glyph_advance, kLineWidth in assets.h).
void render_line(Roster& roster, const hw::Segment& text, u16 offset);
// The column of the text's first character: 160 - (total advance div 2).
s16 measure_centered(const Roster& roster, const hw::Segment& text, u16 offset);
// Copies the box of `ch` (small letters as capitals) into line_buffer with its left edge at
// column `x`, clipped to the line's columns and rows.
void draw_glyph(Roster& roster, s16 x, u8 ch);

// --- The display loop ---
// Start-up steps: font, sprites, mode 13h, palette, random seed, screens, name list, the
// first text, and the top 40 picture rows on the screen.
void start_roster(Roster& roster);
// One pass of the loop without its key test: merge, show, restore, move up, flicker, flashes.
void run_frame(Roster& roster);
void merge_line(Roster& roster, s16 y);
void flicker_light(Roster& roster);
void flash_sprite(Roster& roster, int k);  // k = 1, 2, 3

// The program: builds its buffers, runs until a key is pending, returns to text mode.
// `heap_bytes` is the memory DOS leaves the program for its buffers.
void run_roster(hw::Machine& machine, hw::u32 heap_bytes = kDefaultHeapBytes);
// The same program with other assets (a roster image file); they must pass check_assets.
void run_roster_with_assets(hw::Machine& machine, const RosterAssets& assets,
                            hw::u32 heap_bytes = kDefaultHeapBytes);

}  // namespace roster
