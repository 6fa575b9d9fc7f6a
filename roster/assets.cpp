// SPDX-License-Identifier: GPL-3.0-or-later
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
  std::size_t size = kImageMagic.size() + assets.palette.size() + assets.picture.size() + assets.glyph_table.size() +
                     2 + assets.glyph_sheet.size();
  for (const auto& sprite : assets.sprites) size += sprite.size();
  for (const auto& text : assets.name_texts) size += 1 + text.size();
  std::vector<u8> out(size);
  auto at = out.begin();
  const auto put = [&at](const auto& bytes) { at = std::copy(bytes.begin(), bytes.end(), at); };
  const auto put_byte = [&at](std::size_t value) { *at++ = static_cast<u8>(value); };
  put(kImageMagic);
  put(assets.palette);
  put(assets.picture);
  put(assets.glyph_table);
  put_byte(assets.glyph_sheet.size());
  put_byte(assets.glyph_sheet.size() >> 8);
  put(assets.glyph_sheet);
  for (const auto& sprite : assets.sprites) put(sprite);
  for (const auto& text : assets.name_texts) {
    put_byte(text.size());
    put(text);
  }
  return out;
}

std::optional<RosterAssets> unpack_assets(std::span<const u8> bytes, std::string& error) {
  RosterAssets assets;
  std::size_t at = 0;
  const auto take = [&](std::size_t count, const char* what) -> std::span<const u8> {
    if (bytes.size() - at < count) {
      if (error.empty()) {
        error = std::string("roster image ends inside ") + what + " at byte " + std::to_string(bytes.size());
      }
      at = bytes.size();
      return {};
    }
    const auto part = bytes.subspan(at, count);
    at += count;
    return part;
  };
  const auto magic = take(kImageMagic.size(), "its header");
  if (!error.empty() || !std::equal(magic.begin(), magic.end(), kImageMagic.begin())) {
    error = "not a roster image (it does not start with \"Retrace roster\", 1Ah, 01h)";
    return std::nullopt;
  }
  const auto palette = take(kPaletteBytes, "the palette");
  const auto picture = take(kPictureBytes, "the picture");
  const auto table = take(kGlyphTableBytes, "the glyph table");
  const auto sheet_size = take(2, "the glyph sheet's size");
  const std::size_t sheet_bytes = sheet_size.empty() ? 0 : std::size_t{sheet_size[0]} | std::size_t{sheet_size[1]} << 8;
  if (error.empty() && (sheet_bytes == 0 || sheet_bytes > kMaxGlyphSheetBytes)) {
    error = "roster image gives a glyph sheet of " + std::to_string(sheet_bytes) + " bytes, it must be 1..64000";
    return std::nullopt;
  }
  const auto sheet = take(sheet_bytes, "the glyph sheet");
  std::array<std::span<const u8>, 3> sprites;
  for (std::size_t k = 0; k < 3; ++k) sprites[k] = take(kSpriteShapes[k].bytes(), "a sprite");
  std::array<std::span<const u8>, kNameCount> texts;
  for (auto& text : texts) {
    const auto length = take(1, "the name texts");
    text = take(length.empty() ? 0 : length[0], "the name texts");
  }
  if (!error.empty()) return std::nullopt;
  if (at != bytes.size()) {
    error = "roster image has " + std::to_string(bytes.size() - at) + " bytes after the last name text";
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

namespace {

int brightness(const std::array<u8, kPaletteBytes>& palette, unsigned entry) {
  return palette[3 * entry] + palette[3 * entry + 1] + palette[3 * entry + 2];
}

}  // namespace

std::string ink_ramp_fault(const std::array<u8, kPaletteBytes>& palette, unsigned c) {
  if (c + kShadeSteps - 1 > 255) {
    return "ink colour " + std::to_string(c) + " needs the entries " + std::to_string(c) + ".." +
           std::to_string(c + kShadeSteps - 1) + " for its shades, past entry 255";
  }
  for (unsigned e = c + 1; e < c + kShadeSteps; ++e) {
    bool darker = brightness(palette, e) < brightness(palette, e - 1);
    for (unsigned k = 0; k < 3; ++k) darker = darker && palette[3 * e + k] <= palette[3 * (e - 1) + k];
    if (!darker) {
      return "ink colour " + std::to_string(c) + " must head eight entries that grow darker, but entry " +
             std::to_string(e) + " is not darker than entry " + std::to_string(e - 1);
    }
  }
  return {};
}

std::vector<AssetProblem> check_assets(const RosterAssets& assets) {
  std::vector<AssetProblem> problems;
  for (std::size_t i = 0; i < kPaletteBytes; ++i) {
    if (assets.palette[i] > 63) {
      problems.push_back({AssetField::palette, i / 3,
                          std::string(1, "rgb"[i % 3]) + " is " + std::to_string(assets.palette[i]) +
                              ", a DAC value is 0..63"});
    }
  }
  const std::size_t sheet_bytes = assets.glyph_sheet.size();
  std::array<bool, 256> ink_checked{};
  for (std::size_t k = 0; k < kGlyphCount; ++k) {
    const GlyphBox b = glyph_box(assets.glyph_table, k);
    const auto box_problem = [&](const std::string& message) {
      problems.push_back({AssetField::glyph_table, k, message});
    };
    if (b.x0 > b.x1 || b.x1 > hw::kGraphicsImageWidth) {
      box_problem("x0 " + std::to_string(b.x0) + " and x1 " + std::to_string(b.x1) + " must keep x0 <= x1 <= 320");
      continue;
    }
    if (b.y0 > b.y1) {
      box_problem("y0 " + std::to_string(b.y0) + " is below y1 " + std::to_string(b.y1) + " (y1 is the last row)");
      continue;
    }
    if (b.y1 - b.y0 + 1 > kMaxGlyphRows) {
      box_problem("is " + std::to_string(b.y1 - b.y0 + 1) + " rows tall, the line holds 21");
      continue;
    }
    if (std::size_t{b.y1} * hw::kGraphicsImageWidth + b.x1 > sheet_bytes) {
      box_problem("row " + std::to_string(b.y1) + " reaches past the glyph sheet's " + std::to_string(sheet_bytes) +
                  " bytes");
      continue;
    }
    for (std::size_t y = b.y0; y <= b.y1; ++y) {
      for (std::size_t x = b.x0; x < b.x1; ++x) {
        const u8 c = assets.glyph_sheet[y * hw::kGraphicsImageWidth + x];
        if (c == 0 || ink_checked[c]) continue;
        ink_checked[c] = true;
        if (std::string fault = ink_ramp_fault(assets.palette, c); !fault.empty()) {
          problems.push_back({AssetField::glyph_sheet, k, fault, c});
        }
      }
    }
  }
  for (std::size_t n = 0; n < kNameCount; ++n) {
    const auto& text = assets.name_texts[n];
    if (text.size() > kMaxTextLength) {
      problems.push_back({AssetField::name_texts, n, "is " + std::to_string(text.size()) + " codes long, at most 255 fit"});
    } else if (const int width = text_width(assets.glyph_table, text); width > kLineWidth) {
      problems.push_back({AssetField::name_texts, n, "is " + std::to_string(width) + " pixels wide, " +
                                                         std::to_string(width - kLineWidth) +
                                                         " more than the 320-pixel line holds"});
    }
  }
  return problems;
}

std::string describe(const AssetProblem& problem) {
  switch (problem.field) {
    case AssetField::palette:
      return "palette entry " + std::to_string(problem.index) + ": " + problem.message;
    case AssetField::glyph_table:
    case AssetField::glyph_sheet: {
      const char code = static_cast<char>(kFirstGlyphCode + problem.index);
      return std::string(problem.field == AssetField::glyph_table ? "glyph_table" : "glyph_sheet") + "[" +
             std::to_string(problem.index) + "] (code " + std::to_string(int{code}) + " '" + std::string(1, code) +
             "'): " + problem.message;
    }
    case AssetField::name_texts:
      return "name_texts[" + std::to_string(problem.index) + "]: " + problem.message;
  }
  return problem.message;
}

bool names_can_show(const RosterAssets& assets) {
  const auto first = assets.picture.begin() + static_cast<std::ptrdiff_t>(kFirstNameRow * hw::kGraphicsImageWidth);
  const auto end = assets.picture.begin() + static_cast<std::ptrdiff_t>((kLastNameRow + 1) * hw::kGraphicsImageWidth);
  return assets.picture.size() == kPictureBytes && std::find(first, end, u8{0}) != end;
}

std::string hidden_names_problem() {
  return "no pixel of rows " + std::to_string(kFirstNameRow) + ".." + std::to_string(kLastNameRow) +
         ", where the names rise, has colour 0, so no name would ever show: the names show only through the "
         "picture's colour-0 pixels";
}

std::string describe_assets(const RosterAssets& assets) {
  return "roster image, valid: glyph sheet of " + std::to_string(assets.glyph_sheet.size()) + " bytes, twelve texts";
}

}  // namespace roster
