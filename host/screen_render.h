// The screen in colours and scaled as a window shows it. The emulated VGA gives each frame as
// DAC indices (hw::ScreenImage: 320 x 400 in mode 13h, 720 x 400 in text mode); this turns
// them into colours and scales them crisply to the 4:3 output.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hw/vga/adapter.h"

namespace host {

// The DAC's 6-bit components as 8-bit colours (v * 255 / 63).
std::array<hw::u8, 768> dac_to_rgb(const std::array<hw::u8, 768>& dac);

// Crisp scaling of a screen of any width and height to any output size, as a window shows
// it: the result of scaling each axis by nearest neighbour to the smallest whole multiple
// that covers the output and then filtering linearly to the output size. At whole-number
// scales every output pixel is exactly one screen pixel; otherwise only the pixels on the
// seams between screen pixels blend two colours. Done in one pass (each axis mapped once)
// because it runs every frame.
class SharpScaler {
 public:
  // Output pixels are 0xFFRRGGBB. `previous`, when given, is the screen that `out` already
  // shows at this size in these colours: only the output rows of screen rows that changed are
  // drawn again.
  void scale(const hw::ScreenImage& screen, const std::array<hw::u8, 768>& rgb, int width, int height,
             std::uint32_t* out, int out_pitch_pixels, const hw::ScreenImage* previous = nullptr);

  // How one output pixel of an axis samples the screen: `first` blended with `second` by
  // `weight` / 256 (0: `first` alone).
  struct Tap {
    std::uint16_t first, second, weight;
  };
  static std::vector<Tap> axis_taps(int source_size, int output_size);

 private:
  int width_ = 0, height_ = 0;                // the output size the taps are for
  int source_width_ = 0, source_height_ = 0;  // and the screen size
  std::vector<Tap> columns_, rows_;
  std::vector<bool> changed_;
  std::vector<std::uint32_t> row_a_, row_b_;
};

}  // namespace host
