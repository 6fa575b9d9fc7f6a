// SPDX-License-Identifier: GPL-3.0-or-later
// The roster's assets: the picture with its palette, the proportional font (a table of glyph
// boxes and the sheet they point into), three lightning sprites and twelve texts.
//
// A roster image file holds them packed, in this order (all numbers little-endian):
//
//   offset  size        content
//   0       16          "Retrace roster", then 1Ah and the format version 01h
//   16      768         palette: 256 x (red, green, blue), 6-bit DAC values
//   784     64,000      picture: 320 x 200 palette indices, top row first
//   64,784  512         glyph table: 64 boxes (x0, x1, y0, y1: 16-bit each) for codes 33..96
//   65,296  2           n, the glyph sheet's size in bytes (1..64,000)
//   65,298  n           glyph sheet: rows of 320 pixels, top row first, 0 no ink
//   then    2,914, 1,682, 1,404   the three sprites, column-major, 0 transparent
//   then    12 texts    each a length byte (0..255) and that many character codes
//
// The build makes one from the editable sources in assets/roster (retrace build roster.toml)
// and embeds it; `builtin_assets` unpacks it once.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hw/types.h"
#include "hw/vga/adapter.h"

namespace roster {

using hw::s16;
using hw::u16;
using hw::u32;
using hw::u8;

inline constexpr std::size_t kPaletteBytes = 768;
// The picture fills vga_frame, mode 13h's 320 x 200 pixels; the glyph sheet has its rows.
inline constexpr std::size_t kPictureBytes = hw::kFrameBytes;  // 64,000
inline constexpr std::size_t kGlyphCount = 64;
inline constexpr u8 kFirstGlyphCode = 33;
inline constexpr u8 kLastGlyphCode = 96;
inline constexpr std::size_t kGlyphBoxBytes = 8;
inline constexpr std::size_t kGlyphTableBytes = kGlyphCount * kGlyphBoxBytes;  // 512
// The built-in font's sheet: three bands of 21 rows with a guide row under each, then six
// spare rows, then 12 bytes of 0: 72 x 320 + 12. A sheet may be any size up to the renderer's
// 320 x 200 buffer.
inline constexpr std::size_t kGlyphSheetBytes = 72 * hw::kGraphicsImageWidth + 12;  // 23,052
inline constexpr std::size_t kMaxGlyphSheetBytes = hw::kFrameBytes;  // 64,000
inline constexpr int kGlyphRows = 21;
inline constexpr int kBandCount = 3;
inline constexpr std::array<u16, kBandCount> kBandFirstRow = {0, 22, 44};
inline constexpr std::array<u16, kBandCount> kGuideRow = {21, 43, 65};
inline constexpr u8 kGuideColour = 232;
// Ink colours of the font by glyph row: the upper ten rows, the middle row, the lower ten.
inline constexpr u8 kInkUpper = 192;
inline constexpr u8 kInkMiddle = 213;
inline constexpr u8 kInkLower = 200;
u8 ink_colour_for_row(int band_row);

inline constexpr std::size_t kNameCount = 12;
inline constexpr std::size_t kMaxTextLength = 255;
inline constexpr int kMaxGlyphRows = 21;          // the line a text is drawn into
inline constexpr int kShadeSteps = 8;             // an ink colour c and its darker c+1..c+7

// Where each of the three sprites stands: its size, and the screen column and row of its
// pixel (0, 0). Pixels are stored column by column: pixel (x, y) is byte x * height + y.
struct SpriteShape {
  u16 width, height, left, top;
  std::size_t bytes() const { return std::size_t{width} * height; }
};
inline constexpr std::array<SpriteShape, 3> kSpriteShapes = {{
    {62, 47, 46, 54},
    {29, 58, 166, 61},
    {18, 78, 291, 54},
}};
inline constexpr u8 kSpriteCore = 112;
inline constexpr u8 kSpriteRim = 163;
// The lamp: the display loop flickers entry 132 now and then to the red of entry 133.
inline constexpr u8 kLampEntry = 132;
inline constexpr u8 kLampFlareEntry = 133;

// One glyph's place in the sheet; x1 is exclusive, y1 inclusive.
struct GlyphBox {
  u16 x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  friend bool operator==(const GlyphBox&, const GlyphBox&) = default;
};

// The width of every glyph, codes 33..96 in order, and the bands they stand in.
extern const std::array<u8, kGlyphCount> kGlyphWidths;
struct Band {
  u8 first_code, last_code;
};
inline constexpr std::array<Band, kBandCount> kBands = {{{33, 61}, {62, 83}, {84, 96}}};

// The boxes as the band rule lays them out: within a band, left to right from column 0, one
// empty column between neighbours; every box 21 rows tall on its band's rows.
std::array<GlyphBox, kGlyphCount> glyph_boxes_by_band_rule();
std::array<u8, kGlyphTableBytes> glyph_table_bytes(const std::array<GlyphBox, kGlyphCount>& boxes);
// Record k (code 33 + k) of a table, k < 64.
GlyphBox glyph_box(const std::array<u8, kGlyphTableBytes>& table, std::size_t k);

// A text is drawn centred into a line as wide as the screen; a text fits when its width is at
// most the line's.
inline constexpr int kLineWidth = hw::kGraphicsImageWidth;
// The pen advance of a code without a glyph.
inline constexpr int kBlankAdvance = 10;
// The pen advance of one character code: its glyph box's width, or a blank's. Codes are taken
// as they are, so a small letter, which has no box, is a blank.
int glyph_advance(const std::array<u8, kGlyphTableBytes>& table, u8 code);
// The width of a text in pixels, as the renderer measures it: the sum of its advances.
int text_width(const std::array<u8, kGlyphTableBytes>& table, std::span<const u8> text);

struct RosterAssets {
  std::array<u8, kPaletteBytes> palette{};           // 256 x (r, g, b), 6-bit
  std::vector<u8> picture;                           // 64,000: 320 x 200, top row first
  std::array<u8, kGlyphTableBytes> glyph_table{};    // 64 GlyphBox records, little-endian
  std::vector<u8> glyph_sheet;                       // rows of 320 pixels (built in: 23,052 bytes)
  std::array<std::vector<u8>, 3> sprites;            // column-major, 0 transparent
  std::array<std::vector<u8>, kNameCount> name_texts;  // character codes, at most 255 each
};

// The roster image file's first bytes.
inline constexpr std::array<u8, 16> kImageMagic = {'R', 'e', 't', 'r', 'a', 'c', 'e', ' ',
                                                   'r', 'o', 's', 't', 'e', 'r', 0x1A, 0x01};

// The roster image file, as above.
std::vector<u8> pack_assets(const RosterAssets& assets);
// Refuses bytes of the wrong shape, naming what is wrong in `error`.
std::optional<RosterAssets> unpack_assets(std::span<const u8> bytes, std::string& error);

// A broken requirement of the assets: which member, which entry of it (palette entry, glyph
// box k for code 33 + k, text number), and what is wrong.
enum class AssetField { palette, glyph_table, glyph_sheet, name_texts };
struct AssetProblem {
  AssetField field;
  std::size_t index;
  std::string message;
  unsigned ink = 0;  // glyph_sheet: the ink colour whose shades are wrong
};
// Why colour c cannot be an ink colour, or empty when c heads a ramp of eight entries that
// grow darker: no component rises from one entry to the next and the sum falls.
std::string ink_ramp_fault(const std::array<u8, kPaletteBytes>& palette, unsigned c);
// Every requirement that the renderer and the display loop place on the assets: boxes inside
// the sheet and at most 21 rows tall, every ink colour heading a ramp of eight darkening
// entries, 6-bit palette values, texts of at most 255 codes that fit the 320-pixel line.
std::vector<AssetProblem> check_assets(const RosterAssets& assets);
// "glyph_table[5] (code 38 '&'): ..." and the like.
std::string describe(const AssetProblem& problem);
// A one-line description of valid assets.
std::string describe_assets(const RosterAssets& assets);

// The picture rows the names are drawn into as they rise: a line's 20 rows are merged with
// their top from row 150 up to row 49, so rows 49..169 (display loop).
inline constexpr std::size_t kFirstNameRow = 49;
inline constexpr std::size_t kLastNameRow = 169;
// The names show only through the picture's colour-0 pixels: false when those rows have none,
// and so no name would ever show.
bool names_can_show(const RosterAssets& assets);
// What is wrong when they cannot.
std::string hidden_names_problem();

// The assets built into the program.
const RosterAssets& builtin_assets();
std::span<const std::uint8_t> builtin_asset_bytes();  // generated by the build

}  // namespace roster
