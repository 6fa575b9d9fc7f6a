// SPDX-License-Identifier: GPL-3.0-or-later
// Which scan lines of the picture changed between two frames a host asked about, so that a
// host redraws and sends only those: the units of memory written since (WrittenUnits), and
// what the last picture asked about depended on besides memory (ScreenChanges). The tracking
// is no part of the machine's state: asking changes nothing a program sees.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "hw/types.h"
#include "hw/vga/display_latch.h"
#include "hw/vga/geometry.h"

namespace hw {

class VgaAdapter;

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
// plain store that nothing waits on, so a program's byte write costs one store more.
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

// The changes of one adapter's picture from one frame asked about to the next.
class ScreenChanges {
 public:
  WrittenUnits& display_written() { return display_written_; }  // 4-byte units: a pixel quad
  WrittenUnits& text_written() { return text_written_; }        // 2-byte units: one cell
  // VgaAdapter::changed_rows: the lines of `vga`'s picture of frame `frame_number` that can
  // differ from the picture of the last frame asked about.
  RowSet changed_rows(const VgaAdapter& vga, const DisplayLatch& latch, u64 frame_number);

 private:
  // What the picture of the last frame asked about depended on, besides memory contents.
  struct PictureSettings {
    DisplayLatch latch;
    u8 pel_mask = 0xFF;
    std::array<u8, 768> colours{};
    bool blinking_shown = true;
    int cursor_row = -1;  // the text row the cursor stood on, -1 while it did not show
    int cursor_first = 0, cursor_last = 0;
  };
  static PictureSettings settings_of(const VgaAdapter& vga, const DisplayLatch& latch, u64 frame_number);
  RowSet rows_showing_writes(const DisplayLatch& latch) const;
  static RowSet rows_showing_colours(const VgaAdapter& vga, const DisplayLatch& latch,
                                     const std::array<u8, 768>& now, const std::array<u8, 768>& before);

  WrittenUnits display_written_{kDisplayMemoryBytes, 2};
  WrittenUnits text_written_{kTextMemoryBytes, 1};
  PictureSettings shown_settings_;
  u64 changes_frame_ = 0;
  bool changes_taken_ = false;
  RowSet changes_;
};

}  // namespace hw
