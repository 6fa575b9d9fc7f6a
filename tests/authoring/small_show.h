// SPDX-License-Identifier: GPL-3.0-or-later
// A small, sound show written into a scratch folder: every source kind, each small enough
// that a test can say exactly what the built image must hold.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/png_reader.h"
#include "tests/authoring/tool_run.h"

namespace authoring_test {

inline const char* kSmallShowToml = R"(author = "Tiny Tester"

[effects]
pre = 2
intro = 3
exit = "slide"
slide_in_step = 8
slide_out_step = 4
tile_order_in = "columns"
tile_order_out = "random:7"

[scroller]
speed = 3
glyph_width = 4
glyph_height = 3

[picture]
file = "picture.png"

[font]
file = "font.png"

[font.glyphs]
"A" = [0, 0]
"B" = [4, 0]
" " = [8, 0]
"0x1A" = [12, 1]

[script]
file = "script.txt"

[end_screen]
file = "end.bin"

[path]
file = "path.txt"

[exit]
text = "\n\rbye"
)";

inline const char* kSmallScript = "AB a\n{faster}{push 1 5 2}B{slower}{pop}{byte 0x1A}{{\n{restart}\n";
inline const char* kSmallPath = "10 50\n14 52\n# a comment, then a repeated point\n14 52\n12 53\n";

// Picture pixel (x, y) = 1 + (7x + y) % 250; palette entry n = (n, 255 - n, n / 2), but entry
// 0 black: the strip's band, against which the glyphs' greens must show.
inline std::array<unsigned char, 768> small_palette() {
  std::array<unsigned char, 768> palette{};
  for (unsigned n = 1; n < 256; ++n) {
    palette[n * 3] = static_cast<unsigned char>(n);
    palette[n * 3 + 1] = static_cast<unsigned char>(255 - n);
    palette[n * 3 + 2] = static_cast<unsigned char>(n / 2);
  }
  return palette;
}
inline std::vector<unsigned char> small_picture(unsigned width = 320, unsigned height = 200) {
  std::vector<unsigned char> pixels(std::size_t{width} * height);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) pixels[y * width + x] = static_cast<unsigned char>(1 + (7 * x + y) % 250);
  }
  return pixels;
}
// A font sheet of 8 rows only; sheet pixel (x, y) = (x + 3y) % 256.
inline std::vector<unsigned char> small_font() {
  std::vector<unsigned char> pixels(320 * 8);
  for (unsigned y = 0; y < 8; ++y) {
    for (unsigned x = 0; x < 320; ++x) pixels[y * 320 + x] = static_cast<unsigned char>((x + 3 * y) % 256);
  }
  return pixels;
}
// Cell i holds character 'a' + i % 26 in attribute i % 256; then an end-of-file byte and a
// SAUCE record, which the reader drops.
inline std::string small_end_screen(bool with_sauce = true) {
  std::string bytes(4000, '\0');
  for (unsigned i = 0; i < 2000; ++i) {
    bytes[i * 2] = static_cast<char>('a' + i % 26);
    bytes[i * 2 + 1] = static_cast<char>(i % 256);
  }
  if (with_sauce) {
    std::string sauce = "SAUCE00" + std::string(121, ' ');
    bytes += '\x1A' + sauce;
  }
  return bytes;
}

inline void write_small_show(const std::filesystem::path& dir) {
  write_text(dir / "show.toml", kSmallShowToml);
  const auto palette = small_palette();
  authoring::write_png((dir / "picture.png").string(), 320, 200, small_picture(), &palette);
  authoring::write_png((dir / "font.png").string(), 320, 8, small_font(), &palette);
  write_text(dir / "script.txt", kSmallScript);
  write_text(dir / "end.bin", small_end_screen());
  write_text(dir / "path.txt", kSmallPath);
}

// The 1-based number of the first line of `text` that contains `needle`.
inline unsigned line_of(const std::string& text, const std::string& needle) {
  const auto at = text.find(needle);
  unsigned line = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

}  // namespace authoring_test
