// What the monitor shows of one frame, as DAC indices, for windows and pictures alike.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hw/machine.h"

namespace host {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 400;

// 640 x 400 DAC indices. Mode 13h: each of the 400 scan lines with its 320 pixels doubled.
// Mode 3: 80 x 25 cells of 8 x 16 pixels in the attribute's colours through the attribute
// palette, blinking characters and the cursor as the frame number makes them.
void render_screen(const hw::Frame& frame, const std::vector<hw::u8>& screen, std::vector<hw::u8>& indices);

// The DAC's 6-bit components as 8-bit colours (v * 255 / 63).
std::array<hw::u8, 768> dac_to_rgb(const std::array<hw::u8, 768>& dac);

// Crisp scaling of the 640 x 400 screen to any size, as a window shows it: the result of
// scaling by nearest neighbour to the smallest whole multiple that covers the output and
// then filtering linearly to the output size. At whole-number scales every output pixel is
// exactly one screen pixel; otherwise only the pixels on the seams between screen pixels
// blend two colours. Done in one pass (each axis mapped once) because it runs every frame.
class SharpScaler {
 public:
  // Output pixels are 0xFFRRGGBB. `previous`, when given, is the screen that `out` already
  // shows at this size in these colours: only the output rows of screen rows that changed are
  // drawn again.
  void scale(const std::vector<hw::u8>& indices, const std::array<hw::u8, 768>& rgb, int width, int height,
             std::uint32_t* out, int out_pitch_pixels, const std::vector<hw::u8>* previous = nullptr);

  // How one output pixel of an axis samples the screen: `first` blended with `second` by
  // `weight` / 256 (0: `first` alone).
  struct Tap {
    std::uint16_t first, second, weight;
  };
  static std::vector<Tap> axis_taps(int source_size, int output_size);

 private:
  int width_ = 0, height_ = 0;
  std::vector<Tap> columns_, rows_;
  std::vector<std::uint32_t> row_a_, row_b_;
};

}  // namespace host
