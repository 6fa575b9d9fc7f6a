#include "roster/assets.h"

#include <algorithm>

namespace roster {

const std::array<u8, kGlyphCount> kGlyphWidths = {
    // band 1: ! " # $ % & ' ( ) * + , - . / 0 1 2 3 4 5 6 7 8 9 : ; < =
    8, 6, 13, 14, 13, 13, 4, 7, 7, 11, 10, 8, 7, 6, 9, 19, 10, 11, 10, 15, 11, 13, 12, 13, 12, 5, 5, 9, 6,
    // band 2: > ? @ A B C D E F G H I J K L M N O P Q R S
    9, 11, 14, 15, 13, 15, 16, 11, 11, 17, 14, 8, 15, 14, 10, 16, 16, 18, 13, 16, 13, 13,
    // band 3: T U V W X Y Z [ \ ] ^ _ `
    12, 12, 18, 27, 18, 18, 14, 4, 10, 4, 6, 12, 5};

u8 ink_colour_for_row(int band_row) {
  if (band_row < 10) return kInkUpper;
  if (band_row == 10) return kInkMiddle;
  return kInkLower;
}

std::array<GlyphBox, kGlyphCount> glyph_boxes_by_band_rule() {
  std::array<GlyphBox, kGlyphCount> boxes{};
  for (std::size_t band = 0; band < kBandCount; ++band) {
    u16 x = 0;
    for (unsigned code = kBands[band].first_code; code <= kBands[band].last_code; ++code) {
      GlyphBox& box = boxes[code - kFirstGlyphCode];
      box.x0 = x;
      box.x1 = static_cast<u16>(x + kGlyphWidths[code - kFirstGlyphCode]);
      box.y0 = kBandFirstRow[band];
      box.y1 = static_cast<u16>(kBandFirstRow[band] + kGlyphRows - 1);
      x = static_cast<u16>(box.x1 + 1);  // one column that no box covers
    }
  }
  return boxes;
}

std::array<u8, kGlyphTableBytes> glyph_table_bytes(const std::array<GlyphBox, kGlyphCount>& boxes) {
  std::array<u8, kGlyphTableBytes> table{};
  for (std::size_t k = 0; k < kGlyphCount; ++k) {
    const u16 fields[4] = {boxes[k].x0, boxes[k].x1, boxes[k].y0, boxes[k].y1};
    for (std::size_t f = 0; f < 4; ++f) {
      table[k * kGlyphBoxBytes + 2 * f] = static_cast<u8>(fields[f]);
      table[k * kGlyphBoxBytes + 2 * f + 1] = static_cast<u8>(fields[f] >> 8);
    }
  }
  return table;
}

GlyphBox glyph_box(const std::array<u8, kGlyphTableBytes>& table, std::size_t k) {
  const auto field = [&](std::size_t f) {
    const std::size_t at = k * kGlyphBoxBytes + 2 * f;
    return static_cast<u16>(table[at] | (table[at + 1] << 8));
  };
  return GlyphBox{field(0), field(1), field(2), field(3)};
}

int glyph_advance(const std::array<u8, kGlyphTableBytes>& table, u8 code) {
  if (code < kFirstGlyphCode || code > kLastGlyphCode) return kBlankAdvance;
  const GlyphBox box = glyph_box(table, code - kFirstGlyphCode);
  return static_cast<s16>(box.x1 - box.x0);
}

int text_width(const std::array<u8, kGlyphTableBytes>& table, std::span<const u8> text) {
  int width = 0;
  for (const u8 code : text) width += glyph_advance(table, code);
  return width;
}

std::vector<u8> pack_assets(const RosterAssets& assets) {
  std::vector<u8> out;
  out.insert(out.end(), assets.palette.begin(), assets.palette.end());
  out.insert(out.end(), assets.picture.begin(), assets.picture.end());
  out.insert(out.end(), assets.glyph_table.begin(), assets.glyph_table.end());
  out.insert(out.end(), assets.glyph_sheet.begin(), assets.glyph_sheet.end());
  for (const auto& sprite : assets.sprites) out.insert(out.end(), sprite.begin(), sprite.end());
  for (const auto& text : assets.name_texts) {
    out.push_back(static_cast<u8>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
  }
  return out;
}

std::optional<RosterAssets> unpack_assets(std::span<const u8> bytes, std::string& error) {
  RosterAssets assets;
  std::size_t at = 0;
  const auto take = [&](std::size_t count, const char* what) -> std::span<const u8> {
    if (bytes.size() - at < count) {
      if (error.empty()) {
        error = std::string("roster assets end inside ") + what + " at byte " + std::to_string(bytes.size());
      }
      at = bytes.size();
      return {};
    }
    const auto part = bytes.subspan(at, count);
    at += count;
    return part;
  };
  const auto palette = take(kPaletteBytes, "the palette");
  const auto picture = take(kPictureBytes, "the picture");
  const auto table = take(kGlyphTableBytes, "the glyph table");
  const auto sheet = take(kGlyphSheetBytes, "the glyph sheet");
  std::array<std::span<const u8>, 3> sprites;
  for (std::size_t k = 0; k < 3; ++k) sprites[k] = take(kSpriteShapes[k].bytes(), "a sprite");
  std::array<std::span<const u8>, kNameCount> texts;
  for (auto& text : texts) {
    const auto length = take(1, "the name texts");
    text = take(length.empty() ? 0 : length[0], "the name texts");
  }
  if (!error.empty()) return std::nullopt;
  if (at != bytes.size()) {
    error = "roster assets have " + std::to_string(bytes.size() - at) + " bytes after the last name text";
    return std::nullopt;
  }
  std::copy(palette.begin(), palette.end(), assets.palette.begin());
  assets.picture.assign(picture.begin(), picture.end());
  std::copy(table.begin(), table.end(), assets.glyph_table.begin());
  assets.glyph_sheet.assign(sheet.begin(), sheet.end());
  for (std::size_t k = 0; k < 3; ++k) assets.sprites[k].assign(sprites[k].begin(), sprites[k].end());
  for (std::size_t k = 0; k < kNameCount; ++k) assets.name_texts[k].assign(texts[k].begin(), texts[k].end());
  return assets;
}

}  // namespace roster
