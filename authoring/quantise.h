// Truecolor pictures to the 256-colour picture block: the colours go into the free palette
// entries 1..254 (median cut, refined by k-means), the pixels are spread over them with
// Floyd-Steinberg error diffusion. Entry 0 stays black and entry 255 white, and no pixel
// takes entry 0, so the colour-0 parts of the scroller strip stay apart from the picture.
#pragma once

#include <array>
#include <vector>

namespace authoring {

struct QuantisedPicture {
  std::array<unsigned char, 768> palette{};  // 6-bit DAC values
  std::vector<unsigned char> pixels;         // one index 1..254 per pixel
};

inline constexpr unsigned kFirstFreeEntry = 1;
inline constexpr unsigned kLastFreeEntry = 254;

// `rgb`: 8-bit red, green, blue per pixel, `width` x `height`.
QuantisedPicture quantise_picture(const std::vector<unsigned char>& rgb, unsigned width, unsigned height);

// 8-bit colour component to the DAC's 6 bits, rounded.
inline unsigned char six_bit(unsigned char v) { return static_cast<unsigned char>((v * 63u + 127u) / 255u); }

}  // namespace authoring
