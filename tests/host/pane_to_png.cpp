// SPDX-License-Identifier: GPL-3.0-or-later
// pane_to_png: a tmux pane as a picture, to look at what the terminal host drew.
//
//   tmux capture-pane -p -e | pane_to_png OUT.png [COLUMNS]
//
// tmux leaves out the blank cells at the ends of rows; COLUMNS, the pane's width, puts them
// back.
// Each cell becomes 8 x 16 pixels: block characters as their blocks in their colours, other
// characters in the VGA text font (by their code page 437 equivalent). Default colours are
// black behind and light grey in front.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "hw/vga/code_page_437.h"
#include "hw/vga/text_font.h"
#include "tests/host/tmux_pane.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: tmux capture-pane -p -e | pane_to_png OUT.png [COLUMNS]\n");
    return 2;
  }
  const std::string capture((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  tmux_pane::Pane pane = tmux_pane::parse(capture);
  while (!pane.rows.empty() && pane.rows.back().empty()) pane.rows.pop_back();
  std::size_t columns = argc == 3 ? std::size_t(std::max(0, std::atoi(argv[2]))) : 0;
  for (const auto& row : pane.rows) columns = std::max(columns, row.size());
  for (auto& row : pane.rows) row.resize(columns);
  const int width = int(columns) * 8, height = int(pane.rows.size()) * 16;
  if (width == 0 || height == 0) {
    std::fprintf(stderr, "pane_to_png: the pane is empty\n");
    return 1;
  }
  std::map<char32_t, int> glyph_of;
  for (int code = 0; code < 256; ++code) glyph_of.emplace(hw::cp437_to_unicode(hw::u8(code)), code);
  const auto& font = hw::text_font();

  std::vector<png_byte> rgb(std::size_t(width) * std::size_t(height) * 3, 0);
  const auto put = [&](int x, int y, std::uint32_t c) {
    png_byte* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
    p[0] = png_byte(c >> 16);
    p[1] = png_byte(c >> 8);
    p[2] = png_byte(c);
  };
  for (std::size_t r = 0; r < pane.rows.size(); ++r) {
    for (std::size_t col = 0; col < pane.rows[r].size(); ++col) {
      const tmux_pane::Cell& cell = pane.rows[r][col];
      const std::uint32_t fg = cell.fg.value_or(0xAAAAAA), bg = cell.bg.value_or(0x000000);
      const bool block = cell.ch == 0x2580 || cell.ch == 0x2584 || cell.ch == 0x2588 || cell.ch == ' ';
      // Sextants (2 x 3 shapes) and the left and right half blocks, as shapes in the two colours.
      int sextant = -1;  // bits: 1 top left, 2 top right, 4 middle left, 8 middle right, 16, 32 bottom
      if (cell.ch >= 0x1FB00 && cell.ch <= 0x1FB3B) {
        sextant = int(cell.ch - 0x1FB00) + 1;
        if (sextant >= 21) ++sextant;  // the left half has a code of its own
        if (sextant >= 42) ++sextant;  // and so has the right half
      }
      if (cell.ch == 0x258C) sextant = 21;
      if (cell.ch == 0x2590) sextant = 42;
      const auto glyph = glyph_of.find(cell.ch);
      for (int y = 0; y < 16; ++y) {
        const hw::u8 bits = block || glyph == glyph_of.end() ? 0 : font[std::size_t(glyph->second) * 16 + std::size_t(y)];
        for (int x = 0; x < 8; ++x) {
          std::uint32_t c;
          if (sextant >= 0) {
            const int bit = (y * 3 / 16) * 2 + (x >= 4 ? 1 : 0);
            c = (sextant >> bit & 1) != 0 ? fg : bg;
          } else if (block) {
            const tmux_pane::Halves h = tmux_pane::halves(cell);
            c = (y < 8 ? h.top : h.bottom).value_or(0);
          } else {
            c = (bits & (0x80 >> x)) != 0 ? fg : bg;
          }
          put(int(col) * 8 + x, int(r) * 16 + y, c);
        }
      }
    }
  }

  FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "pane_to_png: cannot write %s\n", argv[1]);
    return 1;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, &rgb[std::size_t(y) * std::size_t(width) * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return 0;
}
