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
#include "hw/vga/crtc.h"
#include "hw/vga/dac.h"

namespace hw {

inline constexpr u16 kInputStatus1 = 0x3DA;
inline constexpr u8 input_status_display_disabled = 1u << 0;
inline constexpr u8 input_status_vertical_retrace = 1u << 3;

inline constexpr u8 kModeText80x25 = 0x03;
inline constexpr u8 kModeGraphics320x200 = 0x13;

inline constexpr std::size_t kDisplayMemoryBytes = 256 * 1024;
inline constexpr std::size_t kTextMemoryBytes = 32 * 1024;
// vga_frame, mode 13h's picture in memory: 320 pixels a row, 200 rows, one byte a pixel.
inline constexpr std::size_t kFrameWidth = 320;
inline constexpr std::size_t kFrameRows = 200;
inline constexpr std::size_t kFrameBytes = kFrameWidth * kFrameRows;  // 64,000
inline constexpr std::size_t kTextScreenBytes = 4'000;   // 80 x 25 x 2
inline constexpr std::size_t kScanLines = 400;
inline constexpr std::size_t kScanOutBytes = kScanLines * 320;  // 128,000

// The screen as the monitor shows it, in each mode: dots per scan line and scan lines.
inline constexpr int kGraphicsImageWidth = 320;  // mode 13h: each pixel two dots wide on the monitor
inline constexpr int kTextImageWidth = 720;      // mode 3: 80 cells of 9 dots
inline constexpr int kScreenImageHeight = 400;
// Text mode's cells.
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextCellWidth = 9;
inline constexpr int kTextCellHeight = 16;

// A set of the picture's scan lines (0 .. kScreenImageHeight - 1), one bit each: the lines
// that changed between two frames. Each line in the set also carries the dots of it that can
// have changed, [first, end) in the picture's columns: the whole line unless a narrower span
// is known, so that a host redraws and sends only that part.
class RowSet {
 public:
  static constexpr int kWholeLine = 0x7FFF;  // the end of a line of any width
  struct Columns {
    int first, end;
    friend bool operator==(const Columns&, const Columns&) = default;
  };

  static RowSet all() {
    RowSet set;
    set.insert_range(0, kScreenImageHeight);
    return set;
  }
  void insert(int line) { insert(line, 0, kWholeLine); }
  // Adds the line, or widens its span to cover [first, end) as well.
  void insert(int line, int first, int end) {
    const std::size_t l = static_cast<std::size_t>(line);
    if (contains(line)) {
      if (first < first_[l]) first_[l] = static_cast<u16>(first);
      if (end > end_[l]) end_[l] = static_cast<u16>(end);
      return;
    }
    bits_[l >> 6] |= u64{1} << (l & 63);
    first_[l] = static_cast<u16>(first);
    end_[l] = static_cast<u16>(end);
  }
  void insert_range(int first, int count) {
    for (int line = first; line < first + count; ++line) insert(line);
  }
  bool contains(int line) const { return (bits_[std::size_t(line) >> 6] >> (line & 63) & 1) != 0; }
  // The line's dots that can have changed, {0, 0} for a line not in the set. `end` may be
  // kWholeLine: up to the end of the line.
  Columns columns(int line) const {
    const std::size_t l = static_cast<std::size_t>(line);
    return {first_[l], end_[l]};
  }
  bool empty() const {
    for (const u64 word : bits_) {
      if (word != 0) return false;
    }
    return true;
  }
  RowSet& operator|=(const RowSet& other) {
    for (int line = 0; line < kScreenImageHeight; ++line) {
      if (other.contains(line)) insert(line, other.first_[std::size_t(line)], other.end_[std::size_t(line)]);
    }
    return *this;
  }
  friend bool operator==(const RowSet&, const RowSet&) = default;

 private:
  std::array<u64, (kScreenImageHeight + 63) / 64> bits_{};
  std::array<u16, kScreenImageHeight> first_{}, end_{};
};

// Which parts of a memory were written since the changes were last taken: one flag byte for
// each unit of `1 << unit_shift` bytes. Every write through the CPU's window sets its flag, a
// plain store that nothing waits on, so the programs' byte writes stay as cheap as they were.
class WrittenUnits {
 public:
  WrittenUnits(std::size_t memory_bytes, unsigned unit_shift)
      : unit_shift_(unit_shift), flags_(memory_bytes >> unit_shift, 0) {}
  void mark(std::size_t offset) { flags_[offset >> unit_shift_] = 1; }
  void mark_range(std::size_t offset, std::size_t count);
  // Whatever was written, the whole memory counts as changed (a mode set, a writer that
  // reaches the memory without a window).
  void mark_all() { everything_ = true; }
  // Any unit of `count` from `first_unit` on written, wrapping at the end of the memory.
  bool any(std::size_t first_unit, std::size_t count) const;
  // The written units of `count` from `first_unit` on, which must not wrap: [first, end)
  // relative to `first_unit` from the first written to the last; {0, 0} when none was.
  std::pair<std::size_t, std::size_t> written_span(std::size_t first_unit, std::size_t count) const;
  // Taking the changes starts the tracking; until then (a headless run, say) the costliest
  // loops may leave their marks out, since the first changes taken are all rows anyway.
  void clear();
  bool tracking() const { return tracking_; }
  // For loops that mark many bytes: the flags and the shift, kept in registers.
  u8* flags() { return flags_.data(); }
  unsigned unit_shift() const { return unit_shift_; }

 private:
  unsigned unit_shift_;
  std::vector<u8> flags_;
  bool everything_ = true;
  bool tracking_ = false;
};

// One frame as the monitor shows it: `width` x `height` DAC indices, row-major, the PEL mask
// already applied. Mode 13h gives 320 x 400 and text mode 720 x 400; both fill a 4:3 screen.
struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<u8> indices;
};

// What the screen showed at one start of vertical retrace.
struct DisplayLatch {
  u8 mode = kModeText80x25;
  u16 start_address = 0;
  u16 line_compare = 0x3FF;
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

  // Writable access to either memory counts as a write of all of it (see changed_rows); the
  // CPU's windows mark only what they write, through display_written() and text_written().
  std::vector<u8>& display_memory() {
    display_written_.mark_all();
    return display_memory_;
  }
  const std::vector<u8>& display_memory() const { return display_memory_; }
  std::vector<u8>& text_memory() {
    text_written_.mark_all();
    return text_memory_;
  }
  const std::vector<u8>& text_memory() const { return text_memory_; }
  WrittenUnits& display_written() { return display_written_; }  // 4-byte units: a pixel quad
  WrittenUnits& text_written() { return text_written_; }        // 2-byte units: one cell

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
  // set; a frame nobody asks about is folded into the next one asked for. The tracking is
  // no part of the machine's state, so it changes nothing the programs see.
  RowSet changed_rows(const DisplayLatch& latch, u64 frame_number) const;

  // Scan line `line` of mode 13h's dump (see scan_out_graphics), 320 bytes: a pointer into
  // display memory where the line lies in one piece, else the line copied into `wrapped`
  // (it wraps at the end of display memory).
  const u8* scan_line(const DisplayLatch& latch, int line, u8* wrapped /* 320 */) const;

 private:
  void scan_out_text(const DisplayLatch& latch, u64 frame_number, u8* out /* 720 x 400 */,
                     const RowSet* only = nullptr) const;

  // What the picture of the last frame asked about depended on, besides memory contents.
  struct ShownLook {
    DisplayLatch latch;
    u8 pel_mask = 0xFF;
    std::array<u8, 768> colours{};
    bool blinking_shown = true;
    int cursor_row = -1;  // the text row the cursor stood on, -1 while it did not show
    int cursor_first = 0, cursor_last = 0;
  };
  ShownLook look(const DisplayLatch& latch, u64 frame_number) const;
  RowSet rows_showing_writes(const DisplayLatch& latch) const;
  RowSet rows_showing_colours(const DisplayLatch& latch, const std::array<u8, 768>& now,
                              const std::array<u8, 768>& before) const;

  u8 mode_ = kModeText80x25;
  mutable WrittenUnits display_written_{kDisplayMemoryBytes, 2};
  mutable WrittenUnits text_written_{kTextMemoryBytes, 1};
  mutable ShownLook shown_look_;
  mutable u64 changes_frame_ = 0;
  mutable bool changes_taken_ = false;
  mutable RowSet changes_;
  std::vector<u8> display_memory_;
  std::vector<u8> text_memory_;
  Dac dac_;
  Crtc crtc_;
};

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
