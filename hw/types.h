// SPDX-License-Identifier: GPL-3.0-or-later
// Basic machine types of the emulated 16-bit PC.
//
// Every block a program reaches lives in a 64 KiB segment and is addressed by a 16-bit offset
// that wraps, as in real mode. `Segment` models exactly that: whatever offset a program
// computes, the access stays inside the segment, so bad data can never reach memory outside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hw {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using s16 = std::int16_t;

inline constexpr std::size_t kSegmentSize = 0x10000;

// A real-mode far pointer, as the interrupt vector table stores it: offset word, then segment.
struct FarPointer {
  u16 offset = 0;
  u16 segment = 0;
  friend bool operator==(const FarPointer&, const FarPointer&) = default;
  u32 key() const { return (u32{segment} << 16) | offset; }
};

// One 64 KiB segment of memory. All access goes through 16-bit offsets; words are little-endian
// and a word at FFFFh takes its high byte from offset 0, as a real-mode processor does within a segment.
class Segment {
 public:
  u8 byte(u16 offset) const { return bytes_[offset]; }
  void set_byte(u16 offset, u8 value) { bytes_[offset] = value; }
  u16 word(u16 offset) const {
    return static_cast<u16>(bytes_[offset] | (bytes_[static_cast<u16>(offset + 1)] << 8));
  }
  // Copies `count` bytes within the segment, byte by byte in increasing order, both offsets
  // wrapping: the behaviour of REP MOVSB with the direction flag clear.
  void move_forward(u16 destination, u16 source, u32 count) {
    // Without wrapping, and unless the destination starts inside the source (where the
    // byte-by-byte copy repeats a pattern), this is an ordinary overlapping move.
    if (u32{destination} + count <= kSegmentSize && u32{source} + count <= kSegmentSize &&
        (destination <= source || destination >= u32{source} + count)) {
      std::memmove(bytes_.data() + destination, bytes_.data() + source, count);
      return;
    }
    for (u32 i = 0; i < count; ++i) {
      bytes_[static_cast<u16>(destination + i)] = bytes_[static_cast<u16>(source + i)];
    }
  }
  // Raw view for loaders, dumps and tests; programs use the offset accessors.
  u8* data() { return bytes_.data(); }
  const u8* data() const { return bytes_.data(); }
  void clear() { bytes_.fill(0); }

 private:
  std::array<u8, kSegmentSize> bytes_{};
};

}  // namespace hw
