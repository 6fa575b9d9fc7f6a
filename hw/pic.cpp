// SPDX-License-Identifier: GPL-3.0-or-later
#include "hw/pic.h"

namespace hw {

std::optional<u8> Pic::pending() const {
  for (u8 irq = 0; irq < 8; ++irq) {
    const u8 bit = static_cast<u8>(1u << irq);
    if (state_.in_service & bit) return std::nullopt;  // this or higher priority in service
    if ((state_.request & bit) && !(state_.mask & bit)) return irq;
  }
  return std::nullopt;
}

void Pic::acknowledge(u8 irq) {
  const u8 bit = static_cast<u8>(1u << irq);
  state_.request = static_cast<u8>(state_.request & ~bit);
  state_.in_service |= bit;
}

void Pic::write_port(u16 port, u8 value) {
  if (port == kPicCommand) {
    if (value == kPicEndOfInterrupt) {
      for (u8 irq = 0; irq < 8; ++irq) {
        const u8 bit = static_cast<u8>(1u << irq);
        if (state_.in_service & bit) {
          state_.in_service = static_cast<u8>(state_.in_service & ~bit);
          break;
        }
      }
    }
  } else if (port == kPicData) {
    state_.mask = value;
  }
}

u8 Pic::read_port(u16 port) const {
  if (port == kPicData) return state_.mask;
  return state_.request;
}

}  // namespace hw
