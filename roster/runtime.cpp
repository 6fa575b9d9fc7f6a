// SPDX-License-Identifier: GPL-3.0-or-later
#include "roster/runtime.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "hw/firmware/services.h"
#include "hw/machine.h"

namespace roster {

using hw::Registers;
using hw::u64;
using hw::u8;
namespace dos_function = hw::dos_function;

bool Runtime::key_pressed() { return machine_.key_available(); }

void Runtime::delay_ms(u16 ms) {
  // A calibrated busy loop: interrupts stay serviced while the time passes.
  const u64 until = machine_.now_ns() + u64{ms} * 1'000'000u;
  while (machine_.now_ns() < until) {
    machine_.service_interrupts();
    // Steps of at most 1 ms let interrupts be serviced between them; a 5 ms pause takes about
    // five.
    const u64 step = std::min<u64>(until - machine_.now_ns(), 1'000'000u);
    machine_.charge(step);
  }
}

void Runtime::randomize() {
  Registers r;
  r.set_ah(dos_function::kGetTime);
  machine_.software_interrupt(hw::kDosInterrupt, r);
  // 10:30:15.50 gives CX 0A1Eh and DX 0F32h, so the seed 0A1E0F32h.
  seed_ = (u32{r.cx} << 16) | r.dx;
}

u16 Runtime::random_below(u16 n) {
  // The seed advances even when n is 0, so such a call still uses up one draw.
  seed_ = seed_ * 134775813u + 1u;
  if (n == 0) return 0;
  // The 64-bit product stays below n x 2^32, so the result is below n: seed 80000000h with n = 20
  // gives 10.
  return static_cast<u16>((u64{seed_} * n) >> 32);
}

Segment& Runtime::get_mem(u32 bytes) {
  const u32 rounded = (bytes + 7u) & ~7u;
  // A request of 6,721 bytes takes 6,728. The size test also catches requests so large that the
  // rounding wraps, and heap_used_ never passes heap_bytes_, so the subtraction cannot wrap.
  if (bytes > hw::kSegmentSize || rounded > heap_bytes_ - heap_used_) runtime_error(203);
  heap_used_ += rounded;
  // Each segment is allocated separately, so references handed out earlier stay valid when the
  // vector grows.
  blocks_.push_back(std::make_unique<Segment>());
  return *blocks_.back();
}

void Runtime::move(const Segment& source, u16 source_offset, Segment& destination, u16 destination_offset,
                   u32 count) {
  machine_.service_interrupts();
  if (&source != &destination && u32{source_offset} + count <= hw::kSegmentSize &&
      u32{destination_offset} + count <= hw::kSegmentSize) {
    std::memcpy(destination.data() + destination_offset, source.data() + source_offset, count);
    machine_.charge(u64{count} * machine_.profile().memory_byte_ns);
    return;
  }
  // Within one segment, or past its end, bytes go one at a time in ascending order: offsets wrap
  // from 65,535 to 0, and an overlapping move can read bytes it has just written.
  for (u32 i = 0; i < count; ++i) {
    destination.set_byte(static_cast<u16>(destination_offset + i), source.byte(static_cast<u16>(source_offset + i)));
  }
  machine_.charge(u64{count} * machine_.profile().memory_byte_ns);
}

void Runtime::halt() { machine_.exit_to_dos(0); }

void Runtime::runtime_error(u16 code) {
  const std::string message = "Runtime error " + std::to_string(code) + "\r\n";
  for (const char c : message) {
    Registers r;
    r.set_ah(dos_function::kWriteCharacter);
    r.dx = static_cast<u8>(c);
    machine_.software_interrupt(hw::kDosInterrupt, r);
  }
  machine_.exit_to_dos(static_cast<u8>(code));
}

}  // namespace roster
