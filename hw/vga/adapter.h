// SPDX-License-Identifier: GPL-3.0-or-later
// The VGA adapter as a whole: display memory, DAC, CRTC and Input Status #1 (3DAh).
//
// Display memory is 256 KiB. In mode 13h the A000h window reaches its first 64 KiB linearly
// (`vga_frame` is bytes 0..63,999) and the CRTC start address counts 4-byte units, as in the
// chained 256-colour mode; a start address of 7FFFh therefore begins the display at byte
// 1FFFCh, memory that the window cannot reach. Text mode 3 keeps its character/attribute
// pairs in the 32 KiB at B800h (`text_screen` is its first 4,000 bytes).
//
// Input Status #1 bit 3 is set during vertical retrace and bit 0 whenever the display is not
// drawing (horizontal or vertical blanking); both are worked out from the clock on every read.
//
// The adapter draws what the monitor shows itself, in both modes, as DAC indices: the 400
// scan lines of 320 pixels of mode 13h, or the 400 scan lines of 720 dots of text mode (80 x 25
// cells of 9 x 16 dots). A host turns the indices into colours through the DAC and scales the
// picture to 4:3.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "hw/profile.h"
#include "hw/types.h"
#include "hw/vga/changes.h"
#include "hw/vga/crtc.h"
#include "hw/vga/dac.h"
#include "hw/vga/display_latch.h"
#include "hw/vga/geometry.h"

namespace hw {

inline constexpr u16 kInputStatus1 = 0x3DA;
inline constexpr u8 kInputStatusDisplayDisabled = 1u << 0;
inline constexpr u8 kInputStatusVerticalRetrace = 1u << 3;

// One frame as the monitor shows it: `width` x `height` DAC indices, row-major, the PEL mask
// already applied. Mode 13h gives 320 x 400 and text mode 720 x 400; both fill a 4:3 screen.
struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<u8> indices;
};

// Text mode's two blinks, both run by the VGA's own frame counter: the cursor shows 8 frames and
// hides 8, characters with attribute bit 7 show 16 frames and hide 16.
struct BlinkPhase {
  bool characters_shown;
  bool cursor_shown;
};
constexpr BlinkPhase blink_phase(u64 frame_number) {
  return {(frame_number / 16) % 2 == 0, (frame_number / 8) % 2 == 0};
}

// The text cursor of one frame: shown in its blink phase unless Cursor Start's disable bit is
// set, its start line comes after its end line, or it starts below the cell; it covers lines
// first..last of the cell at `cell` (counted from the start address), if that is on the screen.
struct TextCursor {
  bool shown = false;
  int first = 0, last = 0;
  std::size_t cell = 0;
};

class VgaAdapter {
 public:
  VgaAdapter();

  // Mode set as the BIOS does it (INT 10h AH=00h): CRTC defaults (start address 0, no split,
  // in mode 3 the cursor on scan lines 13 and 14), the mode's default DAC colours, PEL mask
  // FFh; 13h clears display memory, 03h fills the text screen with
  // spaces in attribute 07h.
  void set_mode(u8 mode);
  u8 mode() const { return mode_; }

  u8 input_status(u64 t_ns, const MachineProfile& profile) const;

  // The text cursor as frame `frame_number` shows it with the latched start address.
  TextCursor text_cursor(const DisplayLatch& latch, u64 frame_number) const;

  // Writable access to either memory counts as a write of all of it (see changed_rows); the
  // CPU's windows mark only what they write, through display_written() and text_written().
  std::vector<u8>& display_memory() {
    changes_.display_written().mark_all();
    return display_memory_;
  }
  const std::vector<u8>& display_memory() const { return display_memory_; }
  std::vector<u8>& text_memory() {
    changes_.text_written().mark_all();
    return text_memory_;
  }
  const std::vector<u8>& text_memory() const { return text_memory_; }
  WrittenUnits& display_written() { return changes_.display_written(); }  // 4-byte units: a pixel quad
  WrittenUnits& text_written() { return changes_.text_written(); }        // 2-byte units: one cell

  Dac& dac() { return dac_; }
  const Dac& dac() const { return dac_; }
  Crtc& crtc() { return crtc_; }
  const Crtc& crtc() const { return crtc_; }

  DisplayLatch latch() const;

  // The 400 scan lines of 320 palette indices that mode 13h shows with the latched start
  // address and line compare: lines up to and including the line compare show pixel row
  // l / 2 from the start address, later ones row (l - line_compare - 1) / 2 from address 0.
  void scan_out_graphics(const DisplayLatch& latch, u8* out /* kScanOutBytes */) const;

  // The picture of either mode (see ScreenImage). Text mode draws each cell's glyph from the
  // 8 x 16 font in its attribute's colours through the attribute palette; codes C0h..DFh (the
  // line-drawing characters) repeat their eighth dot column into the ninth, the others leave
  // it in the background colour. Attribute bit 7 blinks the character (16 frames shown, 16
  // hidden; the background is bits 4-6). The cursor covers the scan lines from CRTC Cursor
  // Start to Cursor End of the cell at Cursor Location, in the cell's text colour, shown 8
  // frames and hidden 8. `frame_number` is the frame counter both blinks run on.
  // With `only`, just those scan lines are drawn (in text mode the character rows they are
  // in) and the rest of `out` is kept: `out` must hold the picture of the frame the set is
  // relative to (see changed_rows).
  void picture(const DisplayLatch& latch, u64 frame_number, ScreenImage& out, const RowSet* only = nullptr) const;

  // The scan lines of the picture of frame `frame_number` that can differ from the picture of
  // the last frame this was asked for (all of them the first time): those showing memory
  // written since, all after a change of mode, start address, line compare or PEL mask, the
  // lines showing a DAC entry whose colour changed (all of them in text mode), in text mode the rows of blinking cells when the blink turns and the cursor's old
  // and new rows when it moves or blinks. Asking again for the same frame gives the same
  // set; a frame nobody asks about is folded into the next one asked for. The tracking
  // (ScreenChanges) is no part of the machine's state, so it changes nothing the programs see.
  RowSet changed_rows(const DisplayLatch& latch, u64 frame_number) const {
    return changes_.changed_rows(*this, latch, frame_number);
  }

  // Scan line `line` of mode 13h's dump (see scan_out_graphics), 320 bytes: a pointer into
  // display memory where the line lies in one piece, else the line copied into `wrapped`
  // (it wraps at the end of display memory).
  const u8* scan_line(const DisplayLatch& latch, int line, u8* wrapped /* kGraphicsImageWidth */) const;

 private:
  void scan_out_text(const DisplayLatch& latch, u64 frame_number, u8* out /* 720 x 400 */,
                     const RowSet* only = nullptr) const;

  u8 mode_ = kModeText80x25;
  std::vector<u8> display_memory_;
  std::vector<u8> text_memory_;
  Dac dac_;
  Crtc crtc_;
  // Which scan lines changed: what was written and what the last picture asked about showed.
  // No part of the adapter's state, so asking changes nothing a program sees.
  mutable ScreenChanges changes_;
};

// Where scan line `line` of mode 13h begins in display memory: up to and including the line
// compare, pixel row line / 2 from the start address; after it, row (line - line_compare - 1)
// / 2 from address 0. The line's 320 bytes may run past the end of the memory and go on from
// its start.
inline std::size_t graphics_line_address(const DisplayLatch& latch, std::size_t line) {
  const std::size_t address = line <= latch.line_compare
                                  ? std::size_t{latch.start_address} * 4 + (line / 2) * kGraphicsImageWidth
                                  : ((line - latch.line_compare - 1) / 2) * kGraphicsImageWidth;
  return address & (kDisplayMemoryBytes - 1);
}

// The DAC colours each mode set loads.
const std::array<u8, 768>& default_dac_mode13();
const std::array<u8, 768>& default_dac_mode3();
// The attribute controller's palette in mode 3: text colour 0..15 to DAC entry.
const std::array<u8, 16>& text_attribute_palette();
// The DAC entries of a text attribute's colours: the foreground from bits 0-3, the background
// from bits 4-6 (bit 7 blinks the character, as the BIOS sets mode 3 up).
struct TextColours {
  u8 foreground;
  u8 background;
};
inline TextColours text_colours(u8 attribute) {
  const auto& palette = text_attribute_palette();
  return {palette[attribute & 0x0F], palette[(attribute >> 4) & 0x07]};
}

}  // namespace hw
