// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: makes the VGA's 8 x 16 text-mode character set (hw/vga/text_font.h) from system
// console fonts.
//
//   text-font-builder OUTPUT.cpp FONT.psf[.gz]...
//
// Box-drawing characters and block elements are drawn here on the cell grid, because end
// screens are built from them and they must join up with their neighbours; every other code
// page 437 character takes the glyph of the first font whose Unicode map has it, and the two
// pointing triangles that the fonts lack are drawn here too. The result is a C++ source with the
// 4,096 glyph bytes. Any character that stays without a glyph is an error, and the output is
// written completely or not at all.
#include <zlib.h>

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hw/vga/code_page_437.h"
#include "io/output_file.h"

namespace {

using hw::u8;
using Glyph = std::array<u8, 16>;  // rows top first, bit 7 the leftmost pixel

struct Failure {
  std::string message;
};

std::vector<u8> read_gzip_or_plain(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");  // reads uncompressed files as they are
  if (file == nullptr) throw Failure{path + ": cannot open"};
  std::vector<u8> bytes;
  std::array<u8, 65536> chunk{};
  for (;;) {
    const int n = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (n < 0) {
      gzclose(file);
      throw Failure{path + ": cannot read (broken compressed data)"};
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  }
  gzclose(file);
  return bytes;
}

// One console font: its glyphs by Unicode character.
using FontMap = std::map<char32_t, Glyph>;

// Where a PSF file's parts lie: PSF1 (8 x height, 256 or 512 glyphs, a UCS-2 map) or PSF2 (a
// header of its own, a UTF-8 map).
struct PsfLayout {
  bool psf2 = false;
  std::size_t glyph_count = 0, glyph_bytes = 0, glyphs_at = 0;
  unsigned width = 0, height = 0;
};

PsfLayout psf_layout(const std::vector<u8>& d, const std::string& path) {
  auto u32_at = [&d](std::size_t at) {
    return static_cast<std::uint32_t>(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (std::uint32_t{d[at + 3]} << 24));
  };
  PsfLayout layout;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    const u8 mode = d[2];
    layout.height = d[3];
    layout.width = 8;
    layout.glyph_count = (mode & 0x01) ? 512 : 256;
    layout.glyph_bytes = layout.height;
    layout.glyphs_at = 4;
    if (!(mode & 0x02)) throw Failure{path + ": PSF font has no Unicode map"};
  } else if (d.size() >= 32 && u32_at(0) == 0x864AB572u) {
    layout.psf2 = true;
    const std::uint32_t header_size = u32_at(8), flags = u32_at(12);
    layout.glyph_count = u32_at(16);
    layout.glyph_bytes = u32_at(20);
    layout.height = u32_at(24);
    layout.width = u32_at(28);
    layout.glyphs_at = header_size;
    if (!(flags & 1u)) throw Failure{path + ": PSF font has no Unicode map"};
  } else {
    throw Failure{path + ": not a PSF console font"};
  }
  if (layout.width != 8 || layout.height != 16 || layout.glyph_bytes != 16) {
    throw Failure{path + ": glyphs are " + std::to_string(layout.width) + "x" + std::to_string(layout.height) +
                  ", need 8x16"};
  }
  if (layout.glyphs_at + layout.glyph_count * layout.glyph_bytes > d.size()) {
    throw Failure{path + ": file ends inside the glyphs"};
  }
  return layout;
}

FontMap parse_psf(const std::string& path) {
  const std::vector<u8> d = read_gzip_or_plain(path);
  const PsfLayout layout = psf_layout(d, path);
  FontMap font;
  std::size_t at = layout.glyphs_at + layout.glyph_count * layout.glyph_bytes;  // the Unicode map
  for (std::size_t g = 0; g < layout.glyph_count; ++g) {
    Glyph glyph{};
    for (int y = 0; y < 16; ++y) glyph[y] = d[layout.glyphs_at + g * layout.glyph_bytes + y];
    bool in_sequence = false;  // characters after a sequence mark are combinations: not ours
    for (;;) {
      if (at >= d.size()) throw Failure{path + ": file ends inside the Unicode map"};
      char32_t cp = 0;
      if (!layout.psf2) {
        if (at + 1 >= d.size()) throw Failure{path + ": file ends inside the Unicode map"};
        cp = static_cast<char32_t>(d[at] | (d[at + 1] << 8));
        at += 2;
        if (cp == 0xFFFF) break;
        if (cp == 0xFFFE) { in_sequence = true; continue; }
      } else {
        const u8 lead = d[at];
        if (lead == 0xFF) { ++at; break; }
        if (lead == 0xFE) { ++at; in_sequence = true; continue; }
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        if (at + static_cast<std::size_t>(extra) >= d.size()) throw Failure{path + ": file ends inside the Unicode map"};
        cp = extra == 0 ? lead : static_cast<char32_t>(lead & (0x3F >> extra));
        for (int i = 1; i <= extra; ++i) cp = (cp << 6) | (d[at + static_cast<std::size_t>(i)] & 0x3Fu);
        at += static_cast<std::size_t>(extra) + 1;
      }
      if (!in_sequence) font.emplace(cp, glyph);
    }
  }
  return font;
}

// --- Glyphs drawn on the grid ---------------------------------------------------------------
//
// Line geometry of the cell: a light vertical line is two pixels wide (columns 3 and 4), a
// light horizontal line one pixel high (row 7); a double vertical line is columns 1-2 and
// 5-6, a double horizontal line rows 5 and 9. Lines run to the cell's edges, so neighbours
// join.

enum Line : u8 { none, light, dbl };

struct BoxArms {
  char32_t cp;
  Line up, down, left, right;
};

constexpr BoxArms kBoxChars[] = {
    {0x2500, none, none, light, light}, {0x2502, light, light, none, none},
    {0x250C, none, light, none, light}, {0x2510, none, light, light, none},
    {0x2514, light, none, none, light}, {0x2518, light, none, light, none},
    {0x251C, light, light, none, light}, {0x2524, light, light, light, none},
    {0x252C, none, light, light, light}, {0x2534, light, none, light, light},
    {0x253C, light, light, light, light}, {0x2550, none, none, dbl, dbl},
    {0x2551, dbl, dbl, none, none},       {0x2552, none, light, none, dbl},
    {0x2553, none, dbl, none, light},     {0x2554, none, dbl, none, dbl},
    {0x2555, none, light, dbl, none},     {0x2556, none, dbl, light, none},
    {0x2557, none, dbl, dbl, none},       {0x2558, light, none, none, dbl},
    {0x2559, dbl, none, none, light},     {0x255A, dbl, none, none, dbl},
    {0x255B, light, none, dbl, none},     {0x255C, dbl, none, light, none},
    {0x255D, dbl, none, dbl, none},       {0x255E, light, light, none, dbl},
    {0x255F, dbl, dbl, none, light},      {0x2560, dbl, dbl, none, dbl},
    {0x2561, light, light, dbl, none},    {0x2562, dbl, dbl, light, none},
    {0x2563, dbl, dbl, dbl, none},        {0x2564, none, light, dbl, dbl},
    {0x2565, none, dbl, light, light},    {0x2566, none, dbl, dbl, dbl},
    {0x2567, light, none, dbl, dbl},      {0x2568, dbl, none, light, light},
    {0x2569, dbl, none, dbl, dbl},        {0x256A, light, light, dbl, dbl},
    {0x256B, dbl, dbl, light, light},     {0x256C, dbl, dbl, dbl, dbl},
};

struct Canvas {
  Glyph g{};
  void set(int x, int y) {
    if (x >= 0 && x < 8 && y >= 0 && y < 16) g[y] = static_cast<u8>(g[y] | (0x80 >> x));
  }
  void hline(int y, int x0, int x1) {
    for (int x = x0; x <= x1; ++x) set(x, y);
  }
  void vband(int x0, int y0, int y1) {  // two pixels wide
    for (int y = y0; y <= y1; ++y) { set(x0, y); set(x0 + 1, y); }
  }
};

constexpr int kLightRow = 7, kDoubleTop = 5, kDoubleBottom = 9;
constexpr int kLightCol = 3, kDoubleLeft = 1, kDoubleRight = 5;  // first column of each band

Glyph draw_box(const BoxArms& a) {
  Canvas c;
  const bool h_double = a.left == dbl || a.right == dbl;
  const bool v_double = a.up == dbl || a.down == dbl;
  // Light vertical arms reach the horizontal lines: the nearer rail of a double line that
  // runs on through, the farther rail where a double line turns the corner, row 7 otherwise.
  auto light_vertical_end = [&](bool upward) {
    if (a.left == dbl && a.right == dbl) return upward ? kDoubleTop : kDoubleBottom;
    if (h_double) return upward ? kDoubleBottom : kDoubleTop;
    return kLightRow;
  };
  auto light_horizontal_end = [&](bool leftward) {  // last column covered
    if (a.up == dbl && a.down == dbl) return leftward ? kDoubleLeft + 1 : kDoubleRight;
    if (v_double) return leftward ? kDoubleRight + 1 : kDoubleLeft;
    return leftward ? kLightCol + 1 : kLightCol;
  };
  if (a.up == light) c.vband(kLightCol, 0, a.down == light ? 15 : light_vertical_end(true));
  if (a.down == light) c.vband(kLightCol, a.up == light ? 0 : light_vertical_end(false), 15);
  if (a.left == light) c.hline(kLightRow, 0, a.right == light ? 7 : light_horizontal_end(true));
  if (a.right == light) c.hline(kLightRow, a.left == light ? 0 : light_horizontal_end(false), 7);

  // Each rail of a double arm stops at the inner rail of a double line on its own side,
  // runs to the outer rail of a double line that turns away from it, and otherwise meets the
  // light line (or its twin on the other side) in the middle.
  if (a.up == dbl || a.down == dbl) {
    for (const bool left_rail : {true, false}) {
      const int x = left_rail ? kDoubleLeft : kDoubleRight;
      const bool own_side = left_rail ? a.left == dbl : a.right == dbl;
      const bool other_side = left_rail ? a.right == dbl : a.left == dbl;
      if (a.up == dbl) {
        const int end = own_side ? kDoubleTop : other_side ? kDoubleBottom : (a.down == dbl ? 15 : kLightRow);
        c.vband(x, 0, end);
      }
      if (a.down == dbl) {
        const int start = own_side ? kDoubleBottom : other_side ? kDoubleTop : (a.up == dbl ? 0 : kLightRow);
        c.vband(x, start, 15);
      }
    }
  }
  if (a.left == dbl || a.right == dbl) {
    for (const bool top_rail : {true, false}) {
      const int y = top_rail ? kDoubleTop : kDoubleBottom;
      const bool own_side = top_rail ? a.up == dbl : a.down == dbl;
      const bool other_side = top_rail ? a.down == dbl : a.up == dbl;
      if (a.left == dbl) {
        const int end = own_side ? kDoubleLeft + 1 : other_side ? kDoubleRight + 1 : (a.right == dbl ? 7 : kLightCol + 1);
        c.hline(y, 0, end);
      }
      if (a.right == dbl) {
        const int start = own_side ? kDoubleRight : other_side ? kDoubleLeft : (a.left == dbl ? 0 : kLightCol);
        c.hline(y, start, 7);
      }
    }
  }
  return c.g;
}

// Block elements U+2580..U+259F: eighths, halves, shades and quadrants.
std::optional<Glyph> draw_block(char32_t cp) {
  Canvas c;
  auto fill = [&c](int x0, int y0, int x1, int y1) {  // inclusive-exclusive
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) c.set(x, y);
  };
  if (cp == 0x2580) fill(0, 0, 8, 8);
  else if (cp >= 0x2581 && cp <= 0x2588) fill(0, 16 - 2 * static_cast<int>(cp - 0x2580), 8, 16);  // lower n/8
  else if (cp >= 0x2589 && cp <= 0x258F) fill(0, 0, 8 - static_cast<int>(cp - 0x2588), 16);        // left 7/8..1/8
  else if (cp == 0x2590) fill(4, 0, 8, 16);
  else if (cp >= 0x2591 && cp <= 0x2593) {
    // Shades: a quarter, half and three quarters of the pixels, in staggered rows.
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool quarter = (y % 2 == 0) ? (x % 4 == 0) : (x % 4 == 2);
        const bool half = (x + y) % 2 == 0;
        const bool on = cp == 0x2591 ? quarter : cp == 0x2592 ? half : !quarter;
        if (on) c.set(x, y);
      }
    }
  } else if (cp == 0x2594) fill(0, 0, 8, 2);
  else if (cp == 0x2595) fill(7, 0, 8, 16);
  else if (cp >= 0x2596 && cp <= 0x259F) {
    // Quadrants: bits upper-left, upper-right, lower-left, lower-right.
    static constexpr u8 kQuadrants[10] = {0b0010, 0b0001, 0b1000, 0b1011, 0b1001,
                                          0b1110, 0b1101, 0b0100, 0b0110, 0b0111};
    const u8 q = kQuadrants[cp - 0x2596];
    if (q & 0b1000) fill(0, 0, 4, 8);
    if (q & 0b0100) fill(4, 0, 8, 8);
    if (q & 0b0010) fill(0, 8, 4, 16);
    if (q & 0b0001) fill(4, 8, 8, 16);
  } else {
    return std::nullopt;
  }
  return c.g;
}

std::optional<Glyph> draw_triangle(char32_t cp) {
  if (cp != 0x25BA && cp != 0x25C4) return std::nullopt;
  Canvas c;
  // A pointer seven pixels wide and thirteen high, its tip at row 8.
  for (int y = 2; y <= 14; ++y) {
    const int reach = 7 - (y < 8 ? 8 - y : y - 8);  // 1..7 pixels
    for (int i = 0; i < reach; ++i) c.set(cp == 0x25BA ? i : 7 - i, y - 1);
  }
  return c.g;
}

std::optional<Glyph> draw_glyph(char32_t cp) {
  for (const BoxArms& arms : kBoxChars) {
    if (arms.cp == cp) return draw_box(arms);
  }
  if (auto block = draw_block(cp)) return block;
  return draw_triangle(cp);
}

void write_source(const std::string& path, const std::array<Glyph, 256>& glyphs, const std::vector<std::string>& fonts) {
  std::string source = "// Generated by text-font-builder from";
  for (const auto& f : fonts) source += " " + f;
  source += "; do not edit.\n#include \"hw/vga/text_font.h\"\n\nnamespace hw {\n\n";
  source += "namespace {\nconstexpr std::array<u8, kTextFontBytes> kGlyphs{\n";
  for (int ch = 0; ch < 256; ++ch) {
    char line[160];
    int at = std::snprintf(line, sizeof line, "  ");
    for (int y = 0; y < 16; ++y) at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "0x%02X,", glyphs[ch][y]);
    std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "  // %02Xh U+%04X\n", ch,
                  static_cast<unsigned>(hw::cp437_to_unicode(static_cast<u8>(ch))));
    source += line;
  }
  source += "};\n}  // namespace\n\n";
  source += "const std::array<u8, kTextFontBytes>& text_font() { return kGlyphs; }\n\n}  // namespace hw\n";
  if (const std::string failure = io::write_whole_file(path, source); !failure.empty()) {
    throw Failure{path + ": cannot write: " + failure};
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: text-font-builder OUTPUT.cpp FONT.psf[.gz]...\n");
    return 2;
  }
  try {
    std::vector<FontMap> fonts;
    std::vector<std::string> font_paths;
    for (int i = 2; i < argc; ++i) {
      fonts.push_back(parse_psf(argv[i]));
      font_paths.emplace_back(argv[i]);
    }
    std::array<Glyph, 256> glyphs{};
    std::string missing;
    for (int ch = 0; ch < 256; ++ch) {
      const char32_t cp = hw::cp437_to_unicode(static_cast<u8>(ch));
      if (cp == 0x0000 || cp == 0x0020 || cp == 0x00A0) continue;  // empty cells
      // Lines and blocks are always drawn here: console fonts map the double lines onto
      // their single ones, and the lines must meet exactly at the cell's edges.
      std::optional<Glyph> found = (cp >= 0x2500 && cp <= 0x259F) ? draw_glyph(cp) : std::nullopt;
      for (const FontMap& font : fonts) {
        if (found) break;
        if (auto it = font.find(cp); it != font.end()) {
          found = it->second;
          break;
        }
      }
      if (!found) found = draw_glyph(cp);
      if (!found) {
        char name[16];
        std::snprintf(name, sizeof name, " U+%04X", static_cast<unsigned>(cp));
        missing += name;
        continue;
      }
      glyphs[ch] = *found;
    }
    if (!missing.empty()) throw Failure{"no glyph in any font for" + missing};
    write_source(argv[1], glyphs, font_paths);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "text-font-builder: %s\n", failure.message.c_str());
    return 1;
  }
  return 0;
}
