// SPDX-License-Identifier: GPL-3.0-or-later
// What the programs see of the processor: registers for service calls, the interrupt flag,
// and interrupt handlers at far addresses.
//
// Handlers are native functions placed at real-mode far addresses. The interrupt vector table
// in low memory (0000:0000, four bytes per interrupt: offset word, then segment word) holds
// those addresses, so a program hooks an interrupt exactly as on DOS: by reading and writing
// the vector with interrupts disabled. An interrupt, hardware or software, looks up the
// vector and runs the handler found at that address.
#pragma once

#include <functional>
#include <unordered_map>

#include "hw/types.h"

namespace hw {

class Segment;

struct Registers {
  u16 ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0;
  // DS and ES as segments the service reads or writes through, with DX, SI and DI offsets.
  const Segment* ds = nullptr;
  Segment* es = nullptr;
  bool zero_flag = false;
  bool carry_flag = false;

  u8 ah() const { return static_cast<u8>(ax >> 8); }
  u8 al() const { return static_cast<u8>(ax); }
  void set_ah(u8 v) { ax = static_cast<u16>((ax & 0x00FF) | (v << 8)); }
  void set_al(u8 v) { ax = static_cast<u16>((ax & 0xFF00) | v); }
  u8 bh() const { return static_cast<u8>(bx >> 8); }
  u8 ch() const { return static_cast<u8>(cx >> 8); }
  u8 cl() const { return static_cast<u8>(cx); }
  u8 dh() const { return static_cast<u8>(dx >> 8); }
  u8 dl() const { return static_cast<u8>(dx); }
};

using InterruptHandler = std::function<void(Registers&)>;

// Native code placed at far addresses.
class CodeMap {
 public:
  void place(FarPointer address, InterruptHandler handler) { handlers_[address.key()] = std::move(handler); }
  const InterruptHandler* find(FarPointer address) const {
    const auto it = handlers_.find(address.key());
    return it == handlers_.end() ? nullptr : &it->second;
  }

 private:
  std::unordered_map<u32, InterruptHandler> handlers_;
};

// The interrupts that the firmware, DOS and the programs use.
inline constexpr u8 kKeyboardInterrupt = 0x09;         // IRQ1, the keyboard controller
inline constexpr u8 kVideoInterrupt = 0x10;            // the VGA BIOS
inline constexpr u8 kKeyboardServiceInterrupt = 0x16;  // the BIOS keyboard service
inline constexpr u8 kDosInterrupt = 0x21;              // DOS

}  // namespace hw
