// SPDX-License-Identifier: GPL-3.0-or-later
// The run-time library that `roster` is built on: a key test, a millisecond delay, random
// numbers seeded from the clock, memory for buffers from a heap of fixed size, a block move,
// and the program's end. The library belongs to the program: the program creates it on the
// machine it runs on, with the heap that DOS leaves it.
//
// Random numbers: a linear congruential generator, seed' = seed x 134775813 + 1 (mod 2^32),
// and random_below(n) = the high 32 bits of seed' x n, so each draw is uniform in 0..n-1 up
// to the generator's quality. `randomize` takes the seed from the DOS time of day (INT 21h
// AH=2Ch): hours, minutes, seconds and hundredths, one byte each from the most significant
// down.
//
// Memory: each request is served from the heap in 8-byte units; when the heap cannot give a
// request, the run-time prints "Runtime error 203" (heap overflow) through DOS and ends the
// program with exit code 203, leaving the screen as it is.
#pragma once

#include <memory>
#include <vector>

#include "hw/types.h"

namespace hw {
class Machine;
}

namespace roster {

using hw::Segment;
using hw::u16;
using hw::u32;

// The heap a program of the roster's size gets from DOS on a 640 KiB machine.
inline constexpr u32 kDefaultHeapBytes = 400'000;

class Runtime {
 public:
  explicit Runtime(hw::Machine& machine, u32 heap_bytes = kDefaultHeapBytes)
      : machine_(machine), heap_bytes_(heap_bytes) {}

  bool key_pressed();
  void delay_ms(u16 ms);
  void randomize();
  u16 random_below(u16 n);
  u32 seed() const { return seed_; }
  void set_seed(u32 seed) { seed_ = seed; }

  // A buffer of `bytes` (at most 64 KiB) in a segment of its own, offsets from 0.
  Segment& get_mem(u32 bytes);
  u32 heap_bytes() const { return heap_bytes_; }
  // Block move between buffers, charged as ordinary memory traffic.
  void move(const Segment& source, u16 source_offset, Segment& destination, u16 destination_offset, u32 count);

  [[noreturn]] void halt();  // the normal end: exit code 0
  [[noreturn]] void runtime_error(u16 code);

 private:
  hw::Machine& machine_;
  u32 heap_bytes_;
  u32 seed_ = 0;
  u32 heap_used_ = 0;
  std::vector<std::unique_ptr<Segment>> blocks_;
};

}  // namespace roster
