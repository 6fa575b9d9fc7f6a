// SPDX-License-Identifier: GPL-3.0-or-later
// Truecolor pictures to the 256-colour picture block: the colours go into the palette entries
// that are free for the picture (1..254, less the entries the show uses for its font and its
// palette commands, and any range it reserves), and no pixel takes another entry. Entry 0 stays black and entry 255 white, so the colour-0 parts of the
// scroller strip stay apart from the picture.
#pragma once

#include <array>
#include <vector>

namespace authoring {

struct QuantisedPicture {
  std::array<unsigned char, 768> palette{};  // 6-bit DAC values; entries outside the free ones 0, 255 white
  std::vector<unsigned char> pixels;         // one free entry per pixel
};

inline constexpr unsigned kFirstFreeEntry = 1;
inline constexpr unsigned kLastFreeEntry = 254;

// The entries 1..254 without first..last (a range the show reserves for its own colours).
std::vector<unsigned char> free_entries_without(unsigned first, unsigned last);
std::vector<unsigned char> all_free_entries();
// The entries 1..254 that `kept` does not hold.
std::vector<unsigned char> free_entries_outside(const std::array<bool, 256>& kept);

// `rgb`: 8-bit red, green, blue per pixel, `width` x `height`. `free` holds at least two
// entries. A picture of no more colours than free entries keeps them exactly; any other is
// quantised by libimagequant (authoring/README.md says why) with its error diffusion.
QuantisedPicture quantise_picture(const std::vector<unsigned char>& rgb, unsigned width, unsigned height,
                                  const std::vector<unsigned char>& free);

// 8-bit colour component to the DAC's 6 bits, rounded.
inline unsigned char six_bit(unsigned char v) { return static_cast<unsigned char>((v * 63u + 127u) / 255u); }

}  // namespace authoring
