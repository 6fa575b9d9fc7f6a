// SPDX-License-Identifier: GPL-3.0-or-later
#include "hw/display_window.h"

#include <algorithm>
#include <cstring>

#include "hw/machine.h"

namespace hw {

namespace {

constexpr u32 kComparedPiece = 64;

template <typename Word>
Word load_word(const u8* bytes) {
  Word value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Whether two 64-byte pieces hold the same bytes: compared 16 bytes at a time in vector
// registers, since a call to memcmp for each piece would cost more than the copy itself.
bool same_piece(const u8* a, const u8* b) {
  using Vector = u64 __attribute__((vector_size(16)));
  Vector differ{};
  for (u32 i = 0; i < kComparedPiece; i += 16) differ |= load_word<Vector>(a + i) ^ load_word<Vector>(b + i);
  return (differ[0] | differ[1]) == 0;
}

}  // namespace

void DisplayWindow::copy_marking_changes(u16 offset, const u8* source, u32 count) {
  if (!written_.tracking()) {
    std::memcpy(memory_ + offset, source, count);
    return;
  }
  // Programs copy a whole back buffer to the screen every frame, most of it unchanged: only
  // the units whose bytes change count as written.
  // 64-byte pieces are compared whole, and only a piece that differs unit by unit.
  u8* const flags = written_.flags();
  const unsigned unit_shift = written_.unit_shift();
  const u32 unit = 1u << unit_shift;
  u32 done = 0;
  while (done < count) {
    const u32 at = offset + done;
    const u32 piece = std::min<u32>(count - done, kComparedPiece - (at & (kComparedPiece - 1)));
    u8* const to = memory_ + at;
    const u8* const from = source + done;
    const bool whole_piece = piece == kComparedPiece;  // then `at` is a multiple of 64
    if (whole_piece ? !same_piece(to, from) : std::memcmp(to, from, piece) != 0) {
      if (whole_piece && unit == 4) {
        // Display memory's 4-byte units, one word each, marked without a branch.
        for (u32 i = 0; i < kComparedPiece; i += 4) {
          flags[(at + i) >> 2] |= static_cast<u8>(load_word<u32>(to + i) != load_word<u32>(from + i));
        }
      } else {
        for (u32 i = 0; i < piece;) {
          const u32 here = std::min<u32>(piece - i, unit - ((at + i) & (unit - 1)));
          if (std::memcmp(to + i, from + i, here) != 0) flags[(at + i) >> unit_shift] = 1;
          i += here;
        }
      }
      std::memcpy(to, from, piece);
    }
    done += piece;
  }
}

void DisplayWindow::copy_from(u16 offset, const Segment& source, u16 source_offset, u32 count) {
  machine_.service_interrupts();
  if (u32{offset} + count <= size_ && u32{source_offset} + count <= kSegmentSize) {
    copy_marking_changes(offset, source.data() + source_offset, count);
    machine_.charge(u64{count} * machine_.profile().display_byte_ns);
    return;
  }
  for (u32 i = 0; i < count; ++i) {
    const u16 at = static_cast<u16>(offset + i);
    if (mapped(at)) {
      memory_[at] = source.byte(static_cast<u16>(source_offset + i));
      written_.mark(at);
    }
  }
  machine_.charge(u64{count} * machine_.profile().display_byte_ns);
}

void DisplayWindow::copy_from(u16 offset, const u8* source, u32 count) {
  machine_.service_interrupts();
  if (u32{offset} + count <= size_) {
    copy_marking_changes(offset, source, count);
    machine_.charge(u64{count} * machine_.profile().display_byte_ns);
    return;
  }
  for (u32 i = 0; i < count; ++i) {
    const u16 at = static_cast<u16>(offset + i);
    if (mapped(at)) {
      memory_[at] = source[i];
      written_.mark(at);
    }
  }
  machine_.charge(u64{count} * machine_.profile().display_byte_ns);
}

void DisplayWindow::fill(u16 offset, u8 value, u32 count) {
  machine_.service_interrupts();
  if (u32{offset} + count <= size_) {
    std::memset(memory_ + offset, value, count);
    written_.mark_range(offset, count);
    machine_.charge(u64{count} * machine_.profile().display_byte_ns);
    return;
  }
  for (u32 i = 0; i < count; ++i) {
    const u16 at = static_cast<u16>(offset + i);
    if (mapped(at)) {
      memory_[at] = value;
      written_.mark(at);
    }
  }
  machine_.charge(u64{count} * machine_.profile().display_byte_ns);
}

}  // namespace hw
