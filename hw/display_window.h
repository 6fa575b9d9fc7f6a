// SPDX-License-Identifier: GPL-3.0-or-later
// The CPU's 64 KiB windows onto the VGA's memories: display memory at A000h and text memory
// at B800h. Every access is charged to the machine's clock as display memory traffic and
// services its interrupts first, like every other operation; every write marks the units it
// changes (hw/vga/changes.h) so the adapter can say which scan lines changed.
//
// The single-byte and scattered writes, the sprites' inner loops, are inline at the end of
// hw/machine.h, where the Machine they charge is complete.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "hw/cpu.h"
#include "hw/types.h"
#include "hw/vga/changes.h"

namespace hw {

class Machine;

// A 64 KiB CPU window onto display memory (A000h) or text memory (B800h). Every access is
// charged as display memory traffic; writes past the memory behind the window are dropped.
class DisplayWindow {
 public:
  // Every write marks its unit in `written`, so that the adapter knows which scan lines changed.
  DisplayWindow(Machine& machine, std::vector<u8>& memory, WrittenUnits& written)
      : machine_(machine),
        memory_(memory.data()),
        size_(static_cast<u32>(std::min<std::size_t>(memory.size(), kSegmentSize))),
        written_(written) {}
  inline void write(u16 offset, u8 value);
  // Block transfers, both offsets wrapping within their 64 KiB.
  void copy_from(u16 offset, const Segment& source, u16 source_offset, u32 count);
  void copy_from(u16 offset, const u8* source, u32 count);
  void fill(u16 offset, u8 value, u32 count);
  // `count` single bytes at offsets of the caller's choosing, as one operation:
  // produce(i, offset, value) gives the i-th. For blits whose positions come from a table.
  template <typename Produce>
  void write_scattered(u32 count, Produce&& produce);

 private:
  bool mapped(u16 offset) const { return offset < size_; }
  void copy_marking_changes(u16 offset, const u8* source, u32 count);  // within the window
  Machine& machine_;
  u8* memory_;
  u32 size_;
  WrittenUnits& written_;
};

}  // namespace hw
