// SPDX-License-Identifier: GPL-3.0-or-later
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
// Those 256 colours as pixels of 0xFFRRGGBB, the window's and the scaler's format.
std::array<std::uint32_t, 256> argb_pixels(const std::array<hw::u8, 768>& rgb);

// Crisp scaling of a screen of any width and height to any output size, as a window shows
// it: the result of scaling each axis by nearest neighbour to the smallest whole multiple
// that covers the output and then filtering linearly to the output size. At whole-number
// scales every output pixel is exactly one screen pixel; otherwise only the pixels on the
// seams between screen pixels blend two colours. Done in one pass (each axis mapped once)
// because it runs every frame: the colours of a screen row are looked up once, scaled
// across into a row of the output width, and each output row is a copy of one such row or a
// blend of two.
class SharpScaler {
 public:
  // The code that scales across and blends, each giving the same output: plain C++, or
  // vector code for SSE2 (every x86-64 processor) or AVX2. best_kernel() is the widest the
  // processor running the program has.
  enum class Kernel { plain, sse2, avx2 };
  static Kernel best_kernel();
  static bool supported(Kernel kernel);

  explicit SharpScaler(Kernel kernel = best_kernel()) : kernel_(supported(kernel) ? kernel : best_kernel()) {}

  // Output pixels are 0xFFRRGGBB. With `changed`, only the output pixels that sample a screen
  // dot in it (its lines, and on each line its span of columns) are drawn: `out` must already
  // show the rest, as the last call at this size left it. A new size or screen size draws
  // everything.
  void scale(const hw::ScreenImage& screen, const std::array<hw::u8, 768>& rgb, int width, int height,
             std::uint32_t* out, int out_pitch_pixels, const hw::RowSet* changed = nullptr);

  // The rectangles of output pixels that the last call drew, top to bottom and apart from
  // each other: columns [left, right) of rows [top, bottom). Neighbouring rows are joined into
  // one rectangle where that adds little that was not drawn, so a display gets a few of them.
  struct Area {
    int left, right, top, bottom;
    friend bool operator==(const Area&, const Area&) = default;
  };
  const std::vector<Area>& drawn() const { return drawn_; }

  // How one output pixel of an axis samples the screen: `first` blended with `second` by
  // `weight` / 256 (0: `first` alone).
  struct Tap {
    std::uint16_t first, second, weight;
  };
  static std::vector<Tap> axis_taps(int source_size, int output_size);

 private:
  // Which screen row each of row_a_ and row_b_ holds, scaled across for output columns
  // [first, end).
  struct ScaledRow {
    int row = -1, first = 0, end = 0;
    bool holds(int r, int f, int e) const { return row == r && first <= f && e <= end; }
  };
  static const hw::u8* screen_row(const hw::ScreenImage& screen, int row) {
    return screen.indices.data() + static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(row);
  }

  // The taps and tables for a new output or screen size.
  void lay_out(int screen_width, int screen_height, int width, int height);
  void find_reach(const std::vector<Tap>& columns, int screen_width, int width);
  void look_up_colours(const std::array<hw::u8, 768>& rgb);
  int representative(const hw::ScreenImage& screen, int row);
  bool changed_columns(const Tap& t, const hw::RowSet& changed, int screen_width, int& left, int& right) const;
  void draw_row(const hw::ScreenImage& screen, Tap tap, int left, int right, std::uint32_t* line, ScaledRow& in_a,
                ScaledRow& in_b);
  // Output columns [first, end) of one screen row, into `row`.
  void scale_across(const hw::u8* source, std::uint32_t* row, int first, int end);
  void note_drawn(int y, int left, int right);

  Kernel kernel_;
  int width_ = 0, height_ = 0;                // the output size the taps are for
  int source_width_ = 0, source_height_ = 0;  // and the screen size
  std::vector<Tap> rows_;
  // The column taps as the kernels read them: source columns as 32-bit indices, and each
  // weight in all four bytes of a pixel.
  std::vector<std::int32_t> column_first_, column_second_;
  std::vector<std::uint32_t> column_weight_;
  // For each screen column s, the output columns that can show it or any column after it
  // begin at reach_first_[s]; those that can show it or any before it end at reach_end_[s].
  std::vector<int> reach_first_, reach_end_;
  int column_multiple_ = 0;  // the output width as a whole multiple of the screen's, or 0
  static constexpr std::size_t kRowSlack = 8;  // pixels a kernel may write past a row's end
  std::array<std::uint32_t, 256> colours_{};
  std::vector<std::uint32_t> source_row_;  // one screen row in colours
  std::vector<std::uint32_t> row_a_, row_b_;
  std::vector<int> same_as_;  // for each screen row, the first of the equal rows it belongs to; -1 unknown
  std::vector<Area> drawn_;
  long last_area_pixels_ = 0;  // the pixels drawn within the last of drawn_
};

}  // namespace host
