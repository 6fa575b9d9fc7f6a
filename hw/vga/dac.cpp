// SPDX-License-Identifier: GPL-3.0-or-later
#include "hw/vga/dac.h"

namespace hw {

void Dac::write_port(u16 port, u8 value) {
  switch (port) {
    case kDacWriteIndex:
      state_.write_index = value;
      state_.write_component = 0;
      state_.last_index_was_read = false;
      break;
    case kDacReadIndex:
      state_.read_index = value;
      state_.read_component = 0;
      state_.last_index_was_read = true;
      break;
    case kDacData:
      state_.write_latch[state_.write_component] = value & 0x3F;
      if (++state_.write_component == 3) {
        // The DAC takes the entry whole once its blue component arrives.
        for (int c = 0; c < 3; ++c) state_.colours[state_.write_index * 3 + c] = state_.write_latch[c];
        state_.write_component = 0;
        ++state_.write_index;
      }
      break;
    case kDacPelMask:
      state_.pel_mask = value;
      break;
    default:
      break;
  }
}

u8 Dac::read_port(u16 port) {
  switch (port) {
    case kDacData: {
      const u8 value = state_.colours[state_.read_index * 3 + state_.read_component];
      if (++state_.read_component == 3) {
        state_.read_component = 0;
        ++state_.read_index;
      }
      return value;
    }
    case kDacReadIndex:
      return state_.last_index_was_read ? 0x03 : 0x00;
    case kDacWriteIndex:
      return state_.write_index;
    case kDacPelMask:
      return state_.pel_mask;
    default:
      return 0xFF;
  }
}

}  // namespace hw
