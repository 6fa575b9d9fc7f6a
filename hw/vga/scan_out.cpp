// SPDX-License-Identifier: GPL-3.0-or-later
// What the monitor shows: the adapter's scan-out of mode 13h and of text mode.
#include <algorithm>
#include <array>
#include <cstring>

#include "hw/vga/adapter.h"
#include "hw/vga/text_font.h"

namespace hw {

namespace {

// The kGraphicsImageWidth bytes of a line from `address` on: in place, or gathered into
// `wrapped` where they run past the end of the memory.
const u8* line_bytes(const std::vector<u8>& memory, std::size_t address, u8* wrapped /* kGraphicsImageWidth */) {
  if (address + kGraphicsImageWidth <= kDisplayMemoryBytes) return memory.data() + address;
  for (std::size_t x = 0; x < kGraphicsImageWidth; ++x) wrapped[x] = memory[(address + x) & (kDisplayMemoryBytes - 1)];
  return wrapped;
}

}  // namespace

void VgaAdapter::scan_out_graphics(const DisplayLatch& latch, u8* out) const {
  for (std::size_t line = 0; line < kScreenImageHeight; ++line) {
    u8* row = out + line * kGraphicsImageWidth;
    const u8* from = line_bytes(display_memory_, graphics_line_address(latch, line), row);
    if (from != row) std::copy_n(from, kGraphicsImageWidth, row);
  }
}

namespace {

// Each glyph row byte as eight dot masks, 0xFF where a dot is lit, leftmost dot first in
// memory: one row of a cell is then (foreground & mask) | (background & ~mask), eight dots at
// a time.
std::array<u64, 256> make_dot_masks() {
  std::array<u64, 256> masks{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    u8 dots[8];
    for (unsigned x = 0; x < 8; ++x) dots[x] = (bits & (0x80u >> x)) != 0 ? 0xFF : 0x00;
    std::memcpy(&masks[bits], dots, 8);
  }
  return masks;
}

// One cell of a character row, as the scan-out needs it for each of its lines.
struct CellLook {
  const u8* glyph;  // 16 rows; a blank glyph while blinking hides the character
  u64 foreground, background;  // the colour in all eight bytes
  bool line_graphics;
  bool cursor;
};

constexpr u8 kBlankGlyph[kTextCellHeight] = {};

}  // namespace

TextCursor VgaAdapter::text_cursor(const DisplayLatch& latch, u64 frame_number) const {
  const auto& registers = crtc_.state().registers;
  TextCursor cursor;
  cursor.first = registers[kCrtcCursorStart] & kCursorScanLineBits;
  cursor.last = registers[kCrtcCursorEnd] & kCursorScanLineBits;
  cursor.shown = blink_phase(frame_number).cursor_shown && (registers[kCrtcCursorStart] & kCursorDisable) == 0 &&
                 cursor.first <= cursor.last && cursor.first < kTextCellHeight;
  cursor.cell = (std::size_t{crtc_.cursor_location()} - latch.start_address) & (kTextMemoryBytes / 2 - 1);
  return cursor;
}

void VgaAdapter::scan_out_text(const DisplayLatch& latch, u64 frame_number, u8* out, const RowSet* only) const {
  static const std::array<u64, 256> dot_masks = make_dot_masks();
  const auto& font = text_font();
  const u8 pel_mask = dac_.state().pel_mask;
  const bool blinking_shown = blink_phase(frame_number).characters_shown;
  const TextCursor cursor = text_cursor(latch, frame_number);
  // Text memory is addressed in cells of a character and an attribute byte; the start
  // address and the cursor location both count cells.
  const std::size_t cell_mask = kTextMemoryBytes / 2 - 1;
  constexpr u64 kEveryByte = 0x0101010101010101u;

  std::array<CellLook, kTextColumns> cells;
  for (int row = 0; row < kTextRows; ++row) {
    if (only != nullptr) {
      bool wanted = false;
      for (int y = 0; y < kTextCellHeight && !wanted; ++y) wanted = only->contains(row * kTextCellHeight + y);
      if (!wanted) continue;
    }
    for (int col = 0; col < kTextColumns; ++col) {
      const std::size_t cell = static_cast<std::size_t>(row * kTextColumns + col);
      const std::size_t at = ((latch.start_address + cell) & cell_mask) * 2;
      const u8 code = text_memory_[at];
      const u8 attribute = text_memory_[at + 1];
      const TextColours colours = text_colours(attribute);
      const bool hidden = (attribute & 0x80) != 0 && !blinking_shown;
      cells[static_cast<std::size_t>(col)] = CellLook{
          hidden ? kBlankGlyph : font.data() + std::size_t{code} * kTextCellHeight,
          u64{static_cast<u8>(colours.foreground & pel_mask)} * kEveryByte,
          u64{static_cast<u8>(colours.background & pel_mask)} * kEveryByte,
          // The line-drawing characters run on through the ninth dot, so their lines join.
          code >= 0xC0 && code <= 0xDF,
          cursor.shown && cell == cursor.cell,
      };
    }
    for (int y = 0; y < kTextCellHeight; ++y) {
      u8* line = out + static_cast<std::size_t>(row * kTextCellHeight + y) * kTextImageWidth;
      const bool cursor_line = y >= cursor.first && y <= cursor.last;
      for (const CellLook& cell : cells) {
        const u8 bits = cell.cursor && cursor_line ? u8{0xFF} : cell.glyph[y];
        const u64 mask = dot_masks[bits];
        const u64 dots = (cell.foreground & mask) | (cell.background & ~mask);
        std::memcpy(line, &dots, 8);
        const bool ninth_lit = (cell.cursor && cursor_line) || (cell.line_graphics && (bits & 1) != 0);
        line[8] = static_cast<u8>(ninth_lit ? cell.foreground : cell.background);
        line += kTextCellWidth;
      }
    }
  }
}

void VgaAdapter::picture(const DisplayLatch& latch, u64 frame_number, ScreenImage& out, const RowSet* only) const {
  const int width = latch.mode == kModeGraphics320x200 ? kGraphicsImageWidth : kTextImageWidth;
  const std::size_t bytes = std::size_t(width) * kScreenImageHeight;
  if (out.width != width || out.height != kScreenImageHeight || out.indices.size() != bytes) only = nullptr;
  out.width = width;
  out.height = kScreenImageHeight;
  out.indices.resize(bytes);
  if (latch.mode != kModeGraphics320x200) {
    scan_out_text(latch, frame_number, out.indices.data(), only);
    return;
  }
  const u8 pel_mask = dac_.state().pel_mask;
  if (only == nullptr) {
    scan_out_graphics(latch, out.indices.data());
    if (pel_mask != 0xFF) {
      for (u8& index : out.indices) index &= pel_mask;
    }
    return;
  }
  // Only the dots asked for.
  for (int line = 0; line < kScreenImageHeight; ++line) {
    if (!only->contains(line)) continue;
    const std::size_t l = static_cast<std::size_t>(line);
    const RowSet::Columns columns = only->columns(line);
    const std::size_t first = static_cast<std::size_t>(std::min(columns.first, kGraphicsImageWidth));
    const std::size_t end = static_cast<std::size_t>(std::min(columns.end, kGraphicsImageWidth));
    u8 wrapped[kGraphicsImageWidth];
    const u8* from = line_bytes(display_memory_, graphics_line_address(latch, l), wrapped);
    u8* row = out.indices.data() + l * kGraphicsImageWidth;
    for (std::size_t x = first; x < end; ++x) row[x] = from[x] & pel_mask;
  }
}

}  // namespace hw

// --- One scan line of the screen dump ---------------------------------------------------------

namespace hw {

const u8* VgaAdapter::scan_line(const DisplayLatch& latch, int line, u8* wrapped) const {
  return line_bytes(display_memory_, graphics_line_address(latch, static_cast<std::size_t>(line)), wrapped);
}

}  // namespace hw
