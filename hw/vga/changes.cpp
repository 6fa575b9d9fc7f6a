// SPDX-License-Identifier: GPL-3.0-or-later
#include "hw/vga/changes.h"

#include <algorithm>
#include <cstring>

#include "hw/vga/adapter.h"

namespace hw {

// Turns a byte range into units, counting a unit that even one byte touches: with a shift of 2,
// offset 3 and count 2 cover bytes 3 and 4, so units 0 and 1 are marked. The cap at the table's
// size keeps a huge count from marking a flag twice.
void WrittenUnits::mark_range(std::size_t offset, std::size_t count) {
  // With offset 0 and count 0 the last byte, offset + count - 1, would wrap round to the largest
  // value, and an empty write could mark units.
  if (count == 0) return;
  const std::size_t units = flags_.size();
  std::size_t unit = (offset >> unit_shift_) % units;
  std::size_t remaining = std::min(((offset + count - 1) >> unit_shift_) - (offset >> unit_shift_) + 1, units);
  while (remaining > 0) {  // a range past the end goes on from the start
    const std::size_t here = std::min(remaining, units - unit);
    std::memset(flags_.data() + unit, 1, here);
    remaining -= here;
    unit = 0;
  }
}

// A range that passes the last unit is split in two: of 80 units starting 10 before the end, 10
// are tested there and 70 from unit 0.
bool WrittenUnits::any(std::size_t first_unit, std::size_t count) const {
  if (everything_) return true;
  const std::size_t units = flags_.size();
  first_unit %= units;
  if (first_unit + count > units) {
    return any(first_unit, units - first_unit) || any(0, count - (units - first_unit));
  }
  u8 seen = 0;  // no early exit, so that the loop runs as vector code
  for (std::size_t i = first_unit; i < first_unit + count; ++i) seen |= flags_[i];
  return seen != 0;
}

// Returns a half-open span counted from first_unit, not from the start of memory. Unlike any(), it
// does not wrap, so first_unit + count must stay within the flags; the callers here check that
// first.
std::pair<std::size_t, std::size_t> WrittenUnits::written_span(std::size_t first_unit, std::size_t count) const {
  if (everything_) return {0, count};
  const u8* flags = flags_.data() + first_unit;
  std::size_t first = 0, end = count;
  while (first < count && flags[first] == 0) ++first;
  // The backward scan below has no bound of its own and relies on a set flag being there.
  if (first == count) return {0, 0};
  while (flags[end - 1] == 0) --end;
  return {first, end};
}

void WrittenUnits::clear() {
  std::fill(flags_.begin(), flags_.end(), u8{0});
  // While this is set, any() and written_span() ignore the flags, so clearing those alone would
  // not be enough.
  everything_ = false;
  tracking_ = true;
}

ScreenChanges::PictureSettings ScreenChanges::settings_of(const VgaAdapter& vga, const DisplayLatch& latch, u64 frame_number) {
  PictureSettings settings;
  settings.latch = latch;
  settings.pel_mask = vga.dac().state().pel_mask;
  settings.colours = vga.dac().state().colours;
  if (latch.mode == kModeGraphics320x200) return settings;
  // The same blink and cursor as the scan-out draws.
  settings.blinking_shown = blink_phase(frame_number).characters_shown;
  const TextCursor cursor = vga.text_cursor(latch, frame_number);
  settings.cursor_first = cursor.first;
  settings.cursor_last = cursor.last;
  if (cursor.shown && cursor.cell < std::size_t{kTextColumns} * kTextRows) {
    settings.cursor_row = static_cast<int>(cursor.cell / kTextColumns);
  }
  return settings;
}

RowSet ScreenChanges::rows_showing_writes(const DisplayLatch& latch) const {
  RowSet rows;
  if (latch.mode == kModeGraphics320x200) {
    // The lines' addresses in 4-byte units: every line starts on one. Each line's span runs
    // from the first unit written to the last.
    constexpr std::size_t kUnitsPerLine = kGraphicsImageWidth / 4;
    for (int line = 0; line < kScreenImageHeight; ++line) {
      const std::size_t unit = graphics_line_address(latch, static_cast<std::size_t>(line)) >> 2;
      if (!display_written_.any(unit, kUnitsPerLine)) continue;
      // written_span() cannot follow the wrap, so such a line is marked at full width.
      if (unit + kUnitsPerLine > kDisplayMemoryBytes / 4) {
        rows.insert(line);  // a line that wraps round the end of the memory
        continue;
      }
      const auto [first, end] = display_written_.written_span(unit, kUnitsPerLine);
      rows.insert(line, static_cast<int>(first * 4), static_cast<int>(end * 4));
    }
    return rows;
  }
  constexpr std::size_t kCells = kTextMemoryBytes / 2;
  for (int row = 0; row < kTextRows; ++row) {
    const std::size_t cell = (std::size_t{latch.start_address} + std::size_t(row) * kTextColumns) % kCells;
    if (!text_written_.any(cell, kTextColumns)) continue;
    int first = 0, end = kTextImageWidth;
    if (cell + kTextColumns <= kCells) {
      const auto [first_cell, end_cell] = text_written_.written_span(cell, kTextColumns);
      // Cells become dots: if cells 3 and 4 were written the span is 3 to 5, giving dots 27 up to
      // but not including 45.
      first = static_cast<int>(first_cell) * kTextCellWidth;
      end = static_cast<int>(end_cell) * kTextCellWidth;
    }
    for (int line = row * kTextCellHeight; line < (row + 1) * kTextCellHeight; ++line) rows.insert(line, first, end);
  }
  return rows;
}

RowSet ScreenChanges::rows_showing_colours(const VgaAdapter& vga, const DisplayLatch& latch,
                                           const std::array<u8, 768>& now, const std::array<u8, 768>& before) {
  // A program that flashes one colour changes few rows: only the lines showing an index whose
  // colour changed are marked, from the first such pixel to the last.
  std::array<u8, 256> changed{};
  for (std::size_t i = 0; i < 256; ++i) {
    changed[i] = now[i * 3] != before[i * 3] || now[i * 3 + 1] != before[i * 3 + 1] || now[i * 3 + 2] != before[i * 3 + 2];
  }
  RowSet rows;
  std::size_t checked_address = kDisplayMemoryBytes;  // no row yet
  int shown_first = 0, shown_end = 0;                 // the checked row's span, empty if it shows none
  for (int line = 0; line < kScreenImageHeight; ++line) {
    const std::size_t address = graphics_line_address(latch, static_cast<std::size_t>(line));
    if (address != checked_address) {
      u8 wrapped[kGraphicsImageWidth];
      const u8* from = vga.scan_line(latch, line, wrapped);
      u8 seen = 0;
      for (std::size_t x = 0; x < kGraphicsImageWidth; ++x) seen |= changed[from[x]];
      checked_address = address;
      shown_first = shown_end = 0;
      // Both loops stop only at a changed colour, so they may run only when one was seen.
      if (seen != 0) {
        while (changed[from[shown_first]] == 0) ++shown_first;
        shown_end = kGraphicsImageWidth;
        while (changed[from[shown_end - 1]] == 0) --shown_end;
      }
    }
    if (shown_end > shown_first) rows.insert(line, shown_first, shown_end);
  }
  return rows;
}

RowSet ScreenChanges::changed_rows(const VgaAdapter& vga, const DisplayLatch& latch, u64 frame_number) {
  // The written flags are cleared after each computed set, so a repeat for the same frame has to
  // return the stored one. Writes made in between stay flagged for the next frame asked about.
  if (changes_taken_ && frame_number == changes_frame_) return changes_;
  const PictureSettings now = settings_of(vga, latch, frame_number);
  // This is a reference, not a copy: the comparisons must be finished before shown_settings_ is
  // overwritten below.
  const PictureSettings& before = shown_settings_;
  RowSet rows;
  const bool graphics = latch.mode == kModeGraphics320x200;
  if (!changes_taken_ || now.latch.mode != before.latch.mode || now.latch.start_address != before.latch.start_address ||
      now.latch.line_compare != before.latch.line_compare || now.pel_mask != before.pel_mask ||
      (!graphics && now.colours != before.colours)) {
    rows = RowSet::all();
  } else {
    rows = rows_showing_writes(latch);
    if (graphics && now.colours != before.colours) rows |= rows_showing_colours(vga, latch, now.colours, before.colours);
    if (latch.mode != kModeGraphics320x200) {
      if (now.blinking_shown != before.blinking_shown) {
        const std::size_t cell_mask = kTextMemoryBytes / 2 - 1;
        for (int row = 0; row < kTextRows; ++row) {
          for (int col = 0; col < kTextColumns; ++col) {
            // The mask wraps cells past the end of text memory: with 16,384 cells, start address
            // 16,380, row 0 and column 5 give 16,385, which becomes cell 1.
            const std::size_t cell = (latch.start_address + std::size_t(row) * kTextColumns + std::size_t(col)) & cell_mask;
            if ((vga.text_memory()[cell * 2 + 1] & 0x80) != 0) {
              rows.insert_range(row * kTextCellHeight, kTextCellHeight);
              break;
            }
          }
        }
      }
      if (now.cursor_row != before.cursor_row || now.cursor_first != before.cursor_first ||
          now.cursor_last != before.cursor_last) {
        if (before.cursor_row >= 0) rows.insert_range(before.cursor_row * kTextCellHeight, kTextCellHeight);
        if (now.cursor_row >= 0) rows.insert_range(now.cursor_row * kTextCellHeight, kTextCellHeight);
      }
    }
  }
  // Both sets are cleared though at most the current mode's was examined. Nothing is lost, because
  // a change of mode marks all rows.
  display_written_.clear();
  text_written_.clear();
  shown_settings_ = now;
  changes_taken_ = true;
  changes_frame_ = frame_number;
  changes_ = rows;
  return rows;
}

}  // namespace hw

