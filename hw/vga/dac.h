// SPDX-License-Identifier: GPL-3.0-or-later
// VGA DAC: the 256-entry colour table the screen is drawn through.
//
// Ports: 3C8h DAC Write Index, 3C7h DAC Read Index, 3C9h DAC Data, 3C6h PEL mask.
// Writing an index starts a red-green-blue cycle; every third data byte completes an entry and
// moves the index on by one, wrapping from 255 to 0. Written components keep their low six bits.
// Reading 3C7h reports whether the last index written was a read (03h) or a write (00h) index.
#pragma once

#include <array>

#include "hw/types.h"

namespace hw {

inline constexpr u16 kDacPelMask = 0x3C6;
inline constexpr u16 kDacReadIndex = 0x3C7;
inline constexpr u16 kDacWriteIndex = 0x3C8;
inline constexpr u16 kDacData = 0x3C9;

struct DacState {
  std::array<u8, 768> colours{};  // entry n at 3n: red, green, blue, 0..63
  u8 write_index = 0;
  u8 write_component = 0;  // 0 red, 1 green, 2 blue of the entry being written
  std::array<u8, 3> write_latch{};
  u8 read_index = 0;
  u8 read_component = 0;
  bool last_index_was_read = false;
  u8 pel_mask = 0xFF;
};

// The intensity a 6-bit DAC component gives, as an 8-bit value: 0 is black and 63 full, in
// even steps (v * 255 / 63).
constexpr u8 dac_component_8bit(u8 component) { return static_cast<u8>((component & 0x3F) * 255 / 63); }

class Dac {
 public:
  void write_port(u16 port, u8 value);
  u8 read_port(u16 port);
  DacState& state() { return state_; }
  const DacState& state() const { return state_; }

 private:
  DacState state_;
};

}  // namespace hw
