// SPDX-License-Identifier: GPL-3.0-or-later
// The screen as sixel graphics, for terminals that draw them (RETRACE_TERMINAL_CELLS=sixel):
// the picture's own pixels at the largest whole scale that fits the terminal's pixels, centred,
// in the screen's own 256 colours (sixel colour registers, one for each DAC entry used).
//
// Only the rows of cells whose pixels changed (an index, or the colour of an index they show)
// are sent again, each run of them as one sixel image placed at its first cell. Mode 13h's
// picture comes with every row twice (320 x 400); each pair is one row here, so the picture is
// 320 x 200 pixels before scaling.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hw/types.h"
#include "hw/vga/adapter.h"

namespace host {

class SixelScreen {
 public:
  // The terminal: `columns` x `rows` cells of `cell_width` x `cell_height` pixels. False when the
  // picture cannot be placed (no cell size, or a terminal smaller than the picture).
  bool reset(int columns, int rows, int cell_width, int cell_height);
  // Appends what brings the terminal's pixels up to date with `picture` in the colours `rgb`
  // (8-bit components). Returns the rows of cells written.
  int draw(const hw::ScreenImage& picture, const std::array<hw::u8, 768>& rgb, std::string& out);

  int scale() const { return scale_; }
  // Where the picture's top left pixel lands, in cells.
  int column() const { return column_; }
  int row() const { return row_; }

 private:
  // Works out the scale and the picture's cell for a `width` x `height` picture; false when it
  // does not fit. A new placement sends the whole picture again.
  bool place(int width, int height);
  // Which rows of cells show pixels that changed since the picture last sent.
  std::vector<bool> changed_cell_rows(const std::vector<hw::u8>& rows_now, const std::array<hw::u8, 768>& rgb) const;
  // The sixel image of the rows of cells first..last, placed at its first cell.
  void append_image(std::string& out, const std::vector<hw::u8>& rows_now, int first, int last,
                    const std::array<hw::u8, 768>& rgb);
  // One band of six output rows, colour by colour; `defined`: the registers already set.
  void append_band(std::string& out, const std::vector<hw::u8>& rows_now, int band, int band_rows,
                   const std::array<hw::u8, 768>& rgb, std::array<bool, 256>& defined);

  int columns_ = 0, rows_ = 0, cell_width_ = 0, cell_height_ = 0;
  int scale_ = 0, column_ = 0, row_ = 0;
  int source_width_ = 0, source_height_ = 0;
  std::vector<hw::u8> shown_;  // the picture as last sent (its rows, undoubled)
  std::array<hw::u8, 768> shown_rgb_{};
  bool anything_shown_ = false;
  // A band's colours and bits, kept from band to band so that a frame allocates nothing new.
  std::vector<int> band_colours_;
  std::vector<hw::u8> band_bits_;
};

}  // namespace host
