// SPDX-License-Identifier: GPL-3.0-or-later
// The screen as terminal cells: each cell an upper half block, its foreground the upper
// pixel and its background the lower one, so a cell carries two pixel rows (or, asked for,
// a sextant: 2 x 3 dots in two colours, see CellShape).
//
// - Layout: the screen is shown at 4:3 in the largest rectangle of cells that fits, centred,
//   black around it. A cell is taken to be twice as tall as it is wide unless the terminal
//   says its size in pixels.
// - Sampling: every picture pixel counts towards the cell pixels it overlaps, weighted by
//   the area they share (a box filter), so thin lines and small text fade rather than
//   vanish at small sizes.
// - Colours: 24-bit where the terminal has it, otherwise the nearest of the 240 colours of
//   the 256-colour palette that every terminal shows alike (the 6 x 6 x 6 cube and the grey
//   ramp; the first 16 follow the user's theme), matched in OKLab and ordered-dithered where
//   a mix of two comes much nearer. A terminal without colour gets shade blocks in its own
//   colours.
// - Output: only the cells that differ from what the terminal already shows are written,
//   as few bytes as it takes: the colours the terminal already draws with are kept from
//   cell to cell and frame to frame (a cell of one colour is a space or a full block, a
//   two-colour cell an upper or a lower half block, whichever needs fewer changes), the
//   cursor takes the shortest move (or writes over the few unchanged cells between), and a
//   run of equal cells is one character and REP where the terminal has it. The frame is a
//   synchronized update where the terminal has one. The cells go row by row, or, where the
//   link is slow, in the order that keeps the pen's colours longest (see Order).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hw/types.h"
#include "hw/vga/adapter.h"

namespace host {

enum class TerminalColours { truecolor, palette256, monochrome };

// 24-bit colour when COLORTERM says "truecolor" or "24bit"; the 256-colour palette otherwise.
TerminalColours terminal_colours_for(const char* colorterm);

// Where the picture sits in a terminal of `columns` x `rows` cells, in cells.
struct CellLayout {
  int columns = 0, rows = 0;      // the whole terminal
  int x = 0, y = 0, width = 0, height = 0;  // the picture
  friend bool operator==(const CellLayout&, const CellLayout&) = default;
};
// `cell_width_px` and `cell_height_px` are the terminal's cell size when it tells it (0 when not).
CellLayout layout_cells(int columns, int rows, int cell_width_px = 0, int cell_height_px = 0);

// Area-averages the frame's picture (any size: mode 13h's 320 x 400 and text mode's 720 x 400
// both fill the 4:3 screen) to `width` x `height` pixels of 0xRRGGBB, its indices coloured by
// `rgb` (8-bit components).
class AreaSampler {
 public:
  void sample(const hw::ScreenImage& picture, const std::array<hw::u8, 768>& rgb, int width, int height,
              std::vector<std::uint32_t>& out);

 private:
  // One source pixel's share of one output pixel along an axis.
  struct Span {
    int first = 0;                  // first source pixel
    std::vector<std::uint32_t> weights;  // for source pixels first, first + 1, ...
  };
  static std::vector<Span> spans(int source_size, int output_size);
  int source_w_ = 0, source_h_ = 0, out_w_ = 0, out_h_ = 0;
  std::vector<Span> columns_, rows_;
  std::vector<std::uint32_t> row_sums_;  // one source row resampled across, 3 channels
};

// The 256-colour palette's colour n (16..255: the 6 x 6 x 6 cube and the grey ramp).
std::uint32_t palette256_rgb(int n);
// The nearest of the palette's colours 16..255, in OKLab (a perceptual space).
int nearest_palette256(std::uint32_t rgb);
// The colour for the dot at x, y (in dots): where a mix of two palette colours comes much
// nearer than the nearest alone, ordered dithering (a 4 x 4 Bayer matrix) picks one of the
// two by the dot's place, so that together the dots show the mix.
int palette256_at(std::uint32_t rgb, int x, int y);

// What a cell is drawn with. Half blocks (the default): an upper half block, two dots a cell,
// one above the other. Sextants (RETRACE_TERMINAL_CELLS=sextants): the 2 x 3 shapes of
// Unicode 13, six dots a cell in two colours, sharper where the terminal or its font has them.
enum class CellShape { half_blocks, sextants };
CellShape cell_shape_for(const char* setting);
constexpr int dots_across(CellShape shape) { return shape == CellShape::sextants ? 2 : 1; }
constexpr int dots_down(CellShape shape) { return shape == CellShape::sextants ? 3 : 2; }

// The terminal's cells as this host last drew them, and the escape codes that bring them up
// to date.
class CellScreen {
 public:
  // A new layout, or a terminal that was cleared behind our back: everything is drawn anew.
  void reset(const CellLayout& layout, TerminalColours colours, CellShape shape = CellShape::half_blocks);
  const CellLayout& layout() const { return layout_; }
  CellShape shape() const { return shape_; }
  // What the terminal offers besides: synchronized updates (mode 2026; on unless told), and
  // REP (off unless told).
  void set_terminal(bool synchronized_output, bool repeat) {
    synchronized_ = synchronized_output;
    repeat_ = repeat;
  }
  // The order the changed cells go out in. The screen's (the default): row by row, which a
  // terminal draws fastest (xterm takes a quarter more of a core for the same frames sent in
  // the other order). Fewest bytes: after each cell, the nearest changed one that keeps the
  // pen's colours, which at 200 x 60 writes a third fewer bytes; for a link that cannot carry
  // the frames in the screen's order.
  enum class Order { screen, fewest_bytes };
  void set_order(Order order) { order_ = order; }

  // Appends to `out` what takes the terminal from its cells to `pixels` (the picture's area:
  // layout.width x dots_across by layout.height x dots_down dots of 0xRRGGBB). Returns the
  // cells written.
  int draw(const std::vector<std::uint32_t>& pixels, std::string& out);

 private:
  struct Cell {
    std::uint32_t fg = kUnknown, bg = kUnknown;  // 0xRRGGBB or a palette index; fg 0 for a space
    char32_t glyph = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
  // A colour as the terminal is sent it: itself, or the palette entry for the dot at x, y.
  std::uint32_t terminal_colour(std::uint32_t rgb, int x, int y) const;
  void append_colour(std::string& out, bool foreground, std::uint32_t colour) const;
  Cell uniform(std::uint32_t rgb, int x = 0, int y = 0) const;
  // The cell that shows these dots (dots_across x dots_down of them, row by row) best; x, y
  // is its place in cells.
  Cell fit(const std::uint32_t* dots, int x, int y) const;
  void fit_cells(const std::vector<std::uint32_t>& pixels);
  // Where the terminal's cursor stands (row -1: unknown, until the first move; col ==
  // columns: past the last column, waiting to wrap) and the colours it draws with, as the
  // cells written so far left them.
  struct Pen {
    int row = -1, col = -1;
    std::uint32_t fg = kUnknown, bg = kUnknown;
  };
  // A cell as written: its character, and the colours it needs (kUnknown: any).
  struct Written {
    char32_t glyph;
    std::uint32_t fg, bg;
  };
  // The way of writing `cell` that needs the fewest colour changes from `pen`.
  Written encode(const Cell& cell, const Pen& pen) const;
  int colour_changes(const Cell& cell) const;  // what encode() needs set from the pen
  bool due(int cell) const { return !(shown_[std::size_t(cell)] == wanted_[std::size_t(cell)]); }
  int cursor_cell() const;
  void index_colours();
  int next_in_pen_colours();
  std::pair<std::size_t, std::size_t> colour_entries(std::uint32_t colour) const;
  int write_from(int index, std::string& out);
  void move_to(int row, int col, std::string& out);
  void write_cell(const Cell& want, std::string& out);

  CellLayout layout_;
  TerminalColours colours_ = TerminalColours::truecolor;
  CellShape shape_ = CellShape::half_blocks;
  bool synchronized_ = true, repeat_ = false;
  Order order_ = Order::screen;
  std::vector<Cell> shown_, wanted_;
  std::vector<int> changed_;  // this frame's cells that differ from the terminal's, in order
  std::vector<std::pair<std::uint32_t, int>> by_colour_;  // (colour, cell) for each changed cell's colours
  // Entries of a list of cells, each due until its cell is written: from any entry, the next
  // that is still due. An entry only ever stops being due within a frame, so each written one
  // is stepped over once and then jumped (path halving keeps the jumps short).
  class DueEntries {
   public:
    void reset(std::size_t n) {
      skip_.resize(n);
      for (std::size_t k = 0; k < n; ++k) skip_[k] = k;
    }
    template <class IsDue>
    std::size_t next(std::size_t k, const IsDue& is_due) {
      const std::size_t n = skip_.size();
      while (k < n) {
        if (skip_[k] != k) {
          const std::size_t to = skip_[k];
          if (to < n && skip_[to] != to) skip_[k] = skip_[to];
          k = skip_[k];
        } else if (is_due(k)) {
          return k;
        } else {
          skip_[k] = k + 1;
          ++k;
        }
      }
      return n;
    }

   private:
    std::vector<std::size_t> skip_;  // per entry: itself, or an entry nearer the next due one
  };
  DueEntries colour_due_, changed_due_;  // over by_colour_ and over changed_
  Pen pen_;  // kept from frame to frame: the terminal keeps its cursor and colours
  char32_t pen_glyph_ = 0;  // the character written last, which REP repeats
};

}  // namespace host
