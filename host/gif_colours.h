// SPDX-License-Identifier: GPL-3.0-or-later
// A GIF frame's colours brought down to at most N (`retrace capture --gif-colors N`), for a
// smaller file: fewer colours mean fewer bits per LZW code and longer runs for it to pack.
//
// A frame that shows no more than N colours keeps them exactly. Any other is mapped by
// libimagequant, from a histogram of the colours its pixels show, to the N colours that serve
// them best, each DAC entry to the nearest of them. There is no dithering: its patterns would
// shift from frame to frame where the show stands still, and the GIF would store them again
// every frame. For the same reason the table is kept from frame to frame for as long as the
// pixels stay near its colours (a palette rotation moves a few entries; they take the nearest
// colours the table has), and chosen again only when they do not.
#pragma once

#include <array>
#include <vector>

#include "hw/machine.h"

namespace host {

// The most colours a GIF frame can show: its colour table's 256 entries.
constexpr int kGifMostColours = 256;

class GifColours {
 public:
  // `most`: 2..256.
  explicit GifColours(int most);

  // The size of the GIF's colour tables: the power of two that holds `most` colours.
  int table_size() const { return table_size_; }

  // Maps `screen`'s DAC entries (in the colours `dac_rgb`, 8 bits each) to entries of
  // `rgb`, a colour table of table_size() entries (the rest black). False when libimagequant
  // fails, which it does only out of memory.
  bool reduce(hw::ScreenImage& screen, const std::array<hw::u8, 768>& dac_rgb, std::array<hw::u8, 768>& rgb);

 private:
  bool choose_table(const std::array<std::size_t, 256>& counts, const std::array<hw::u8, 768>& dac_rgb);
  void exact_table(const std::vector<hw::u32>& colours, std::vector<hw::u8>& entry_of_colour);
  bool quantised_table(const std::vector<hw::u32>& colours, const std::vector<std::size_t>& pixels, bool keep_shown);
  hw::u32 table_colour(int entry) const;
  double mean_distance(const std::vector<hw::u32>& colours, const std::vector<std::size_t>& pixels,
                       std::vector<hw::u8>& entry_of_colour) const;

  int most_;
  int table_size_;
  bool have_table_ = false;
  std::array<hw::u8, 768> dac_rgb_{};    // what the table was chosen for: the DAC's colours
  std::array<bool, 256> shown_{};        // and the entries the screen showed
  std::array<hw::u8, 256> entry_of_{};   // DAC entry to table entry
  std::array<hw::u8, 768> table_rgb_{};  // the table
  int table_colours_ = 0;                // the entries of it in use
  double chosen_distance_ = 0;           // the mean distance of the pixels to it when chosen
};

}  // namespace host
