#include "roster/asset_sources.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "authoring/png_reader.h"
#include "io/input_file.h"
#include "io/problems.h"

namespace roster {
namespace {

struct SourceError {
  std::string message;
};

[[noreturn]] void fail(const io::SourceLocation& where, const std::string& message) {
  throw SourceError{io::format_problem(where, message)};
}


// The largest text source: the glyph art of 64 glyphs of 21 rows, with room for comments.
constexpr std::size_t kMaxTextSourceBytes = 1 << 20;

// The lines of a text file, without line ends ("\n" or "\r\n").
std::vector<std::string> read_lines(const std::string& path) {
  std::string reason;
  const auto file = io::read_input_file(path, kMaxTextSourceBytes, "roster source", reason);
  if (!file) fail({path}, "cannot read: " + reason);
  std::vector<std::string> lines;
  std::istringstream in(file->bytes);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool is_comment(const std::string& line) { return !line.empty() && line[0] == ';'; }

void read_picture(const std::string& path, RosterAssets& assets) {
  std::string reason;
  const auto png = authoring::read_png(path, reason);
  if (!png) fail({path}, reason);
  if (png->width != kScreenWidth || png->height != kScreenRows) {
    fail({path}, "is " + std::to_string(png->width) + " x " + std::to_string(png->height) +
                     " pixels, the picture must be 320 x 200");
  }
  if (!png->indexed) fail({path}, "must be an indexed PNG (its pixels are palette indices)");
  if (png->palette_entries != 256) {
    fail({path}, "has " + std::to_string(png->palette_entries) + " palette entries, the roster palette needs all 256");
  }
  for (std::size_t i = 0; i < assets.palette.size(); ++i) assets.palette[i] = static_cast<u8>(png->palette[i] >> 2);
  assets.picture.assign(png->indices.begin(), png->indices.end());
}

// Lays the glyph art into the sheet at the boxes of the band rule, coloured by row, with the
// guide lines under the bands.
void read_glyphs(const std::string& path, RosterAssets& assets) {
  const auto lines = read_lines(path);
  const auto boxes = glyph_boxes_by_band_rule();
  assets.glyph_table = glyph_table_bytes(boxes);
  assets.glyph_sheet.assign(kGlyphSheetBytes, 0);
  for (const u16 row : kGuideRow) {
    for (std::size_t x = 0; x < kScreenWidth; ++x) assets.glyph_sheet[row * kScreenWidth + x] = kGuideColour;
  }
  std::size_t next = 0;  // index of the next line to read
  const auto next_content_line = [&]() -> std::size_t {
    while (next < lines.size() && (lines[next].empty() || is_comment(lines[next]))) ++next;
    return next;
  };
  for (std::size_t k = 0; k < kGlyphCount; ++k) {
    const unsigned code = kFirstGlyphCode + static_cast<unsigned>(k);
    const std::size_t header = next_content_line();
    if (header >= lines.size()) fail({path}, "ends before the glyph for code " + std::to_string(code));
    unsigned header_code = 0;
    char label[8] = {};
    if (std::sscanf(lines[header].c_str(), "glyph %u%7s", &header_code, label) < 1 ||
        lines[header].rfind("glyph ", 0) != 0) {
      fail({path, static_cast<unsigned>(header + 1)}, "expected \"glyph " + std::to_string(code) + "\", found \"" + lines[header] +
           "\"");
    }
    if (header_code != code) {
      fail({path, static_cast<unsigned>(header + 1)}, "glyph " + std::to_string(header_code) + " out of order: expected code " +
           std::to_string(code));
    }
    const GlyphBox& box = boxes[k];
    const std::size_t width = box.x1 - box.x0;
    for (int r = 0; r < kGlyphRows; ++r) {
      const std::size_t index = header + 1 + static_cast<std::size_t>(r);
      if (index >= lines.size() || lines[index].empty() || is_comment(lines[index])) {
        fail({path, static_cast<unsigned>(index + 1)}, "glyph " + std::to_string(code) + " has " + std::to_string(r) +
             " rows, it needs 21");
      }
      const std::string& art = lines[index];
      if (art.size() != width) {
        fail({path, static_cast<unsigned>(index + 1)}, "glyph " + std::to_string(code) + " row " + std::to_string(r) + " is " +
             std::to_string(art.size()) + " columns wide, its box is " + std::to_string(width));
      }
      for (std::size_t x = 0; x < width; ++x) {
        const char c = art[x];
        if (c != '#' && c != '.') {
          fail({path, static_cast<unsigned>(index + 1)}, "glyph " + std::to_string(code) + " row " + std::to_string(r) +
               " has '" + std::string(1, c) + "' in column " + std::to_string(x) + "; only '#' and '.' are art");
        }
        if (c == '#') {
          assets.glyph_sheet[(box.y0 + static_cast<std::size_t>(r)) * kScreenWidth + box.x0 + x] =
              ink_colour_for_row(r);
        }
      }
    }
    next = header + 1 + kGlyphRows;
  }
  const std::size_t rest = next_content_line();
  if (rest < lines.size()) fail({path, static_cast<unsigned>(rest + 1)}, "text after the last glyph (code 96)");
}

void read_sprite(const std::string& path, const SpriteShape& shape, std::vector<u8>& pixels) {
  const auto lines = read_lines(path);
  std::vector<std::pair<std::size_t, std::string>> rows;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty() && !is_comment(lines[i])) rows.emplace_back(i + 1, lines[i]);
  }
  if (rows.size() != shape.height) {
    fail({path}, "has " + std::to_string(rows.size()) + " rows, the sprite is " + std::to_string(shape.height) +
         " rows tall");
  }
  pixels.assign(shape.bytes(), 0);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    const auto& [line, art] = rows[y];
    if (art.size() != shape.width) {
      fail({path, static_cast<unsigned>(line)}, "row is " + std::to_string(art.size()) + " columns wide, the sprite is " +
           std::to_string(shape.width));
    }
    for (std::size_t x = 0; x < art.size(); ++x) {
      u8 colour = 0;
      if (art[x] == '@') {
        colour = kSpriteCore;
      } else if (art[x] == '+') {
        colour = kSpriteRim;
      } else if (art[x] != '.') {
        fail({path, static_cast<unsigned>(line)}, "'" + std::string(1, art[x]) + "' in column " + std::to_string(x) +
             "; only '@', '+' and '.' are art");
      }
      pixels[x * shape.height + y] = colour;
    }
  }
}

void read_names(const std::string& path, RosterAssets& assets) {
  const auto lines = read_lines(path);
  std::size_t count = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty() || is_comment(lines[i])) continue;
    if (count == kNameCount) fail({path, static_cast<unsigned>(i + 1)}, "a thirteenth text; the roster shows twelve");
    const std::string& text = lines[i];
    if (text.size() > kMaxTextLength) {
      fail({path, static_cast<unsigned>(i + 1)}, "text is " + std::to_string(text.size()) + " characters long, at most 255 fit");
    }
    std::vector<u8> codes(text.begin(), text.end());
    if (const int width = text_width(assets.glyph_table, codes); width > kLineWidth) {
      fail({path, static_cast<unsigned>(i + 1)}, "text is " + std::to_string(width) + " pixels wide, the line holds " +
                                                      std::to_string(kLineWidth));
    }
    assets.name_texts[count++] = std::move(codes);
  }
  if (count != kNameCount) fail({path}, "has " + std::to_string(count) + " texts, the roster shows twelve");
}

}  // namespace

std::optional<RosterAssets> read_asset_sources(const std::string& directory, io::Problems& problems) {
  RosterAssets assets;
  try {
    read_picture(directory + "/picture.png", assets);
    read_glyphs(directory + "/glyphs.txt", assets);
    for (std::size_t k = 0; k < 3; ++k) {
      read_sprite(directory + "/sprite" + std::to_string(k + 1) + ".txt", kSpriteShapes[k], assets.sprites[k]);
    }
    read_names(directory + "/names.txt", assets);
  } catch (const SourceError& e) {
    problems.add_line(e.message);
    return std::nullopt;
  }
  return assets;
}

}  // namespace roster
