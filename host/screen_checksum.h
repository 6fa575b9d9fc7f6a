// SPDX-License-Identifier: GPL-3.0-or-later
// The CRC-32 of every frame's screen dump for traces, kept up to date from the lines that
// changed instead of hashing the whole 128,000-byte dump each frame.
//
// CRC-32 is linear over GF(2): for pieces A and B, crc(A B) = crc(A) * x^(8 |B|) + crc(B),
// multiplied modulo the CRC polynomial (zlib's crc32_combine). The dump of mode 13h is 400
// scan lines of 320 bytes, so its CRC is the sum (XOR) over the lines of crc(line l) times
// x^(8 * 320 * (399 - l)). Each line's term is kept; a frame recomputes only the terms of the
// lines that differ from the copy kept of what was hashed, and the two scan lines that show
// one pixel row share one comparison, one CRC and one multiplication. Comparing 64,000 bytes
// costs a fraction of hashing 128,000, and it needs nothing from the machine: the programs
// run as fast as when nobody looks.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "hw/machine.h"

namespace host {

// Arithmetic on CRC-32 values as polynomials modulo the CRC polynomial, in the bit order the
// CRC uses (bit 31 holds x^0), as crc32_of's values are.
namespace crc32_algebra {

enum class Multiply {
  portable,    // one bit at a time
  carry_less,  // x86 PCLMULQDQ, where the processor has it
};
bool supported(Multiply kind);
Multiply fastest();
hw::u32 multiply(hw::u32 a, hw::u32 b, Multiply kind);
// products[i] = a[i] * b[i] for i < count: independent products overlap in the processor.
void multiply_each(const hw::u32* a, const hw::u32* b, hw::u32* products, std::size_t count, Multiply kind);
// x^(8 * bytes): the factor that moves a CRC in front of `bytes` more bytes.
hw::u32 shift_factor(std::size_t bytes, Multiply kind = Multiply::portable);

}  // namespace crc32_algebra

class ScreenChecksum {
 public:
  explicit ScreenChecksum(crc32_algebra::Multiply multiply = crc32_algebra::fastest());

  // crc32_of(the dump of `frame`) (Frame::scan_out). Frames of any machine, in any order.
  hw::u32 of(const hw::Frame& frame);

 private:
  // Neighbouring scan lines that show the same display memory (a pixel row shows twice): one
  // CRC of it, times the sum of the lines' factors, is their term.
  struct LineGroup {
    int first_line = 0;
    int lines = 0;
    hw::u32 factor = 0;
    hw::u32 term = 0;
  };
  void group_lines(const hw::Frame& frame);

  crc32_algebra::Multiply multiply_;
  std::array<hw::u32, hw::kScreenImageHeight> line_factor_{};  // x^(8 * 320 * (399 - line))
  std::vector<LineGroup> groups_;                      // empty: none yet, or a mode 3 frame
  hw::DisplayLatch grouped_for_;
  std::vector<hw::u8> hashed_;  // each group's 320 bytes as last hashed
  hw::u32 sum_of_terms_ = 0;
  // This frame's changed groups: their lines' CRCs and factors, and the new terms.
  std::vector<std::size_t> changed_groups_;
  std::vector<hw::u32> line_crcs_, factors_, terms_;
};

}  // namespace host
