// SPDX-License-Identifier: GPL-3.0-or-later
// The 8259A interrupt controller (master only: IRQ0..7), ports 20h and 21h.
//
// A raised line sets its request bit. The controller hands the CPU the highest-priority
// request that is not masked and not below one already in service; delivery moves it from
// request to in-service. Writing 20h to port 20h (non-specific end of interrupt) clears the
// highest in-service bit: until then no second request of that line or a lower one is
// delivered. Port 21h is the interrupt mask register.
#pragma once

#include <optional>

#include "hw/types.h"

namespace hw {

inline constexpr u16 kPicCommand = 0x20;
inline constexpr u16 kPicData = 0x21;
inline constexpr u8 kPicEndOfInterrupt = 0x20;
inline constexpr u8 kIrqKeyboard = 1;
inline constexpr u8 kIrqVectorBase = 0x08;  // IRQ n is interrupt 8 + n

struct PicState {
  u8 request = 0;
  u8 in_service = 0;
  u8 mask = 0;
};

class Pic {
 public:
  void raise(u8 irq) { state_.request |= static_cast<u8>(1u << irq); }
  // The IRQ that would be delivered now, if any.
  std::optional<u8> pending() const;
  void acknowledge(u8 irq);  // the CPU takes the interrupt
  void write_port(u16 port, u8 value);
  u8 read_port(u16 port) const;
  PicState& state() { return state_; }
  const PicState& state() const { return state_; }

 private:
  PicState state_;
};

}  // namespace hw
