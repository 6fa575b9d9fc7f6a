// What the monitor shows: the adapter's scan-out of mode 13h and of text mode.
#include <algorithm>
#include <array>
#include <cstring>

#include "hw/vga/adapter.h"
#include "hw/vga/text_font.h"

namespace hw {

namespace {

// Where scan line `line` of mode 13h begins in display memory: up to and including the line
// compare, pixel row line / 2 from the start address; after it, row (line - line_compare - 1)
// / 2 from address 0. The line's 320 bytes may run past the end of the memory and go on from
// its start.
std::size_t line_address(const DisplayLatch& latch, std::size_t line) {
  const std::size_t address = line <= latch.line_compare ? std::size_t{latch.start_address} * 4 + (line / 2) * 320
                                                         : ((line - latch.line_compare - 1) / 2) * 320;
  return address & (kDisplayMemoryBytes - 1);
}

// The 320 bytes of a line from `address` on: in place, or gathered into `wrapped` where they
// run past the end of the memory.
const u8* line_bytes(const std::vector<u8>& memory, std::size_t address, u8* wrapped /* 320 */) {
  if (address + 320 <= kDisplayMemoryBytes) return memory.data() + address;
  for (std::size_t x = 0; x < 320; ++x) wrapped[x] = memory[(address + x) & (kDisplayMemoryBytes - 1)];
  return wrapped;
}

}  // namespace

void VgaAdapter::scan_out_graphics(const DisplayLatch& latch, u8* out) const {
  for (std::size_t line = 0; line < kScanLines; ++line) {
    u8* row = out + line * 320;
    const u8* from = line_bytes(display_memory_, line_address(latch, line), row);
    if (from != row) std::copy_n(from, 320, row);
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

void VgaAdapter::scan_out_text(const DisplayLatch& latch, u64 frame_number, u8* out, const RowSet* only) const {
  static const std::array<u64, 256> dot_masks = make_dot_masks();
  const auto& font = text_font();
  const auto& registers = crtc_.state().registers;
  const u8 pel_mask = dac_.state().pel_mask;
  // The VGA's own frame counter: characters blink every 32 frames, the cursor every 16.
  const bool blinking_shown = (frame_number / 16) % 2 == 0;
  const bool cursor_shown = (frame_number / 8) % 2 == 0 && (registers[kCrtcCursorStart] & cursor_disable) == 0;
  const int cursor_first = registers[kCrtcCursorStart] & cursor_scan_line_bits;
  const int cursor_last = registers[kCrtcCursorEnd] & cursor_scan_line_bits;
  // Text memory is addressed in cells of a character and an attribute byte; the start
  // address and the cursor location both count cells.
  const std::size_t cell_mask = kTextMemoryBytes / 2 - 1;
  const std::size_t cursor_cell = (std::size_t{crtc_.cursor_location()} - latch.start_address) & cell_mask;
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
          cursor_shown && cell == cursor_cell,
      };
    }
    for (int y = 0; y < kTextCellHeight; ++y) {
      u8* line = out + static_cast<std::size_t>(row * kTextCellHeight + y) * kTextImageWidth;
      const bool cursor_line = y >= cursor_first && y <= cursor_last;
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
    const std::size_t first = static_cast<std::size_t>(std::min(columns.first, 320));
    const std::size_t end = static_cast<std::size_t>(std::min(columns.end, 320));
    u8 wrapped[320];
    const u8* from = line_bytes(display_memory_, line_address(latch, l), wrapped);
    u8* row = out.indices.data() + l * 320;
    for (std::size_t x = first; x < end; ++x) row[x] = from[x] & pel_mask;
  }
}

}  // namespace hw

// --- Which scan lines changed --------------------------------------------------------------

namespace hw {

void WrittenUnits::mark_range(std::size_t offset, std::size_t count) {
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

std::pair<std::size_t, std::size_t> WrittenUnits::written_span(std::size_t first_unit, std::size_t count) const {
  if (everything_) return {0, count};
  const u8* flags = flags_.data() + first_unit;
  std::size_t first = 0, end = count;
  while (first < count && flags[first] == 0) ++first;
  if (first == count) return {0, 0};
  while (flags[end - 1] == 0) --end;
  return {first, end};
}

void WrittenUnits::clear() {
  std::fill(flags_.begin(), flags_.end(), u8{0});
  everything_ = false;
  tracking_ = true;
}

VgaAdapter::ShownLook VgaAdapter::look(const DisplayLatch& latch, u64 frame_number) const {
  ShownLook look;
  look.latch = latch;
  look.pel_mask = dac_.state().pel_mask;
  look.colours = dac_.state().colours;
  if (latch.mode == kModeGraphics320x200) return look;
  // The same blink and cursor as scan_out_text draws.
  const auto& registers = crtc_.state().registers;
  look.blinking_shown = (frame_number / 16) % 2 == 0;
  look.cursor_first = registers[kCrtcCursorStart] & cursor_scan_line_bits;
  look.cursor_last = registers[kCrtcCursorEnd] & cursor_scan_line_bits;
  const bool cursor_shown = (frame_number / 8) % 2 == 0 && (registers[kCrtcCursorStart] & cursor_disable) == 0 &&
                            look.cursor_first <= look.cursor_last && look.cursor_first < kTextCellHeight;
  const std::size_t cursor_cell =
      (std::size_t{crtc_.cursor_location()} - latch.start_address) & (kTextMemoryBytes / 2 - 1);
  if (cursor_shown && cursor_cell < std::size_t{kTextColumns} * kTextRows) {
    look.cursor_row = static_cast<int>(cursor_cell / kTextColumns);
  }
  return look;
}

RowSet VgaAdapter::rows_showing_writes(const DisplayLatch& latch) const {
  RowSet rows;
  if (latch.mode == kModeGraphics320x200) {
    // The lines' addresses in 4-byte units: every line starts on one. Each line's span runs
    // from the first unit written to the last.
    constexpr std::size_t kUnitsPerLine = 320 / 4;
    for (int line = 0; line < kScreenImageHeight; ++line) {
      const std::size_t unit = line_address(latch, static_cast<std::size_t>(line)) >> 2;
      if (!display_written_.any(unit, kUnitsPerLine)) continue;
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
      first = static_cast<int>(first_cell) * kTextCellWidth;
      end = static_cast<int>(end_cell) * kTextCellWidth;
    }
    for (int line = row * kTextCellHeight; line < (row + 1) * kTextCellHeight; ++line) rows.insert(line, first, end);
  }
  return rows;
}

RowSet VgaAdapter::rows_showing_colours(const DisplayLatch& latch, const std::array<u8, 768>& now,
                                        const std::array<u8, 768>& before) const {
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
    const std::size_t address = line_address(latch, static_cast<std::size_t>(line));
    if (address != checked_address) {
      u8 wrapped[320];
      const u8* from = line_bytes(display_memory_, address, wrapped);
      u8 seen = 0;
      for (std::size_t x = 0; x < 320; ++x) seen |= changed[from[x]];
      checked_address = address;
      shown_first = shown_end = 0;
      if (seen != 0) {
        while (changed[from[shown_first]] == 0) ++shown_first;
        shown_end = 320;
        while (changed[from[shown_end - 1]] == 0) --shown_end;
      }
    }
    if (shown_end > shown_first) rows.insert(line, shown_first, shown_end);
  }
  return rows;
}

RowSet VgaAdapter::changed_rows(const DisplayLatch& latch, u64 frame_number) const {
  if (changes_taken_ && frame_number == changes_frame_) return changes_;
  const ShownLook now = look(latch, frame_number);
  const ShownLook& before = shown_look_;
  RowSet rows;
  const bool graphics = latch.mode == kModeGraphics320x200;
  if (!changes_taken_ || now.latch.mode != before.latch.mode || now.latch.start_address != before.latch.start_address ||
      now.latch.line_compare != before.latch.line_compare || now.pel_mask != before.pel_mask ||
      (!graphics && now.colours != before.colours)) {
    rows = RowSet::all();
  } else {
    rows = rows_showing_writes(latch);
    if (graphics && now.colours != before.colours) rows |= rows_showing_colours(latch, now.colours, before.colours);
    if (latch.mode != kModeGraphics320x200) {
      if (now.blinking_shown != before.blinking_shown) {
        const std::size_t cell_mask = kTextMemoryBytes / 2 - 1;
        for (int row = 0; row < kTextRows; ++row) {
          for (int col = 0; col < kTextColumns; ++col) {
            const std::size_t cell = (latch.start_address + std::size_t(row) * kTextColumns + std::size_t(col)) & cell_mask;
            if ((text_memory_[cell * 2 + 1] & 0x80) != 0) {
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
  display_written_.clear();
  text_written_.clear();
  shown_look_ = now;
  changes_taken_ = true;
  changes_frame_ = frame_number;
  changes_ = rows;
  return rows;
}

}  // namespace hw

// --- One scan line of the screen dump ---------------------------------------------------------

namespace hw {

const u8* VgaAdapter::scan_line(const DisplayLatch& latch, int line, u8* wrapped) const {
  return line_bytes(display_memory_, line_address(latch, static_cast<std::size_t>(line)), wrapped);
}

}  // namespace hw
