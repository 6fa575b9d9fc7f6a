// SPDX-License-Identifier: GPL-3.0-or-later
// The sections of show.toml that name a source file: [picture], [font], [script],
// [end_screen] and [path].
#include <algorithm>
#include <array>
#include <set>

#include "authoring/png_reader.h"
#include "authoring/quantise.h"
#include "authoring/show_sections.h"
#include "authoring/text_source.h"
#include "hw/vga/geometry.h"
#include "intro/image_file.h"

namespace authoring {
namespace {

namespace fs = std::filesystem;
using intro::u16;
using intro::u8;

// [picture] reserve = [FIRST, LAST]: entries the quantised picture leaves alone, for the
// font and the palette slots; they take their colours from the font sheet's own palette.
void read_reserve(ShowToml& toml, const toml::table& t, Show& show) {
  const toml::node* node = t.get("reserve");
  if (!node) return;
  toml.origins().reserve = toml.at(*node);
  const toml::array* range = node->as_array();
  long long first = -1, last = -1;
  if (range && range->size() == 2 && (*range)[0].is_integer() && (*range)[1].is_integer()) {
    first = (*range)[0].value_or(-1LL);
    last = (*range)[1].value_or(-1LL);
  }
  if (first < 1 || last > 254 || first > last || last - first > 251) {
    toml.add(toml.at(*node), "picture.reserve must be [FIRST, LAST] with 1 <= FIRST <= LAST <= 254, leaving at "
                             "least two entries for the picture");
    return;
  }
  show.reserve = std::pair<unsigned, unsigned>(static_cast<unsigned>(first), static_cast<unsigned>(last));
}

void read_font_sheet(ShowToml& toml, const toml::table& t, Show& show) {
  SourceLocation where;
  const auto path = toml.file_of(t, "font", where);
  toml.origins().font_sheet = where;
  if (!path) return;
  std::string error;
  const auto png = read_png(*path, error, &toml.inputs());
  if (!png) {
    toml.add(where, "cannot read the font sheet " + *path + ": " + error);
  } else if (!png->indexed) {
    toml.add(where, *path + ": the font sheet must be an indexed (palette) PNG: its pixel values are taken "
                            "as entries of the picture's palette");
  } else if (png->width != hw::kGraphicsImageWidth || png->height < 1 || png->height > hw::kFrameRows) {
    toml.add(where, *path + ": the font sheet must be 320 pixels wide and at most 200 high, is " +
                        std::to_string(png->width) + " x " + std::to_string(png->height));
  } else {
    show.font = png->indices;
    toml.note_field("scroll text", where);  // the warnings about the text's colours point here
    for (std::size_t i = 0; i < 768; ++i) show.font_palette[i] = static_cast<u8>(png->palette[i] >> 2);
  }
}

// Whether a..z that the glyph table leaves out show their capitals (the default).
bool small_letters_as_capitals(ShowToml& toml, const toml::table& t) {
  const toml::node* node = toml.string_node(t, "font", "small_letters");
  if (!node) return true;
  const std::string mode = *node->value<std::string>();
  if (mode != "own" && mode != "capitals") {
    toml.add(toml.at(*node), "font.small_letters must be \"capitals\" (a..z show A..Z) or \"own\" (a..z as "
                             "listed, else the sheet's top-left glyph)");
  }
  return mode != "own";
}

// The byte a font.glyphs key stands for: one printable ASCII character, or 0xNN.
std::optional<unsigned> glyph_byte(std::string_view name) {
  if (name.size() == 1 && static_cast<unsigned char>(name[0]) >= 0x20 && static_cast<unsigned char>(name[0]) < 0x7F) {
    return static_cast<unsigned char>(name[0]);
  }
  if (name.size() > 2 && name.substr(0, 2) == "0x") {
    if (const auto v = parse_number(name); v && *v <= 255) return static_cast<unsigned>(*v);
  }
  return std::nullopt;
}

// The sheet offset of one glyph's [x, y]; nullopt (and a problem) when it lies off the sheet.
std::optional<u16> glyph_position(ShowToml& toml, std::string_view name, const toml::node& value, bool sizes_known,
                                  const Show& show) {
  const toml::array* xy = value.as_array();
  long long x = -1, y = -1;
  if (xy && xy->size() == 2 && (*xy)[0].is_integer() && (*xy)[1].is_integer()) {
    x = (*xy)[0].value_or(-1LL);
    y = (*xy)[1].value_or(-1LL);
  }
  if (x < 0 || x > 319 || y < 0 || y > 199) {
    toml.add(toml.at(value), "glyph \"" + std::string(name) + "\" must be [x, y] with x 0..319 and y 0..199");
    return std::nullopt;
  }
  const unsigned offset = static_cast<unsigned>(y * hw::kGraphicsImageWidth + x);
  if (sizes_known && show.glyph_height >= 1 && show.glyph_height <= intro::kMaxGlyphHeight &&
      offset + (show.glyph_height - 1) * hw::kGraphicsImageWidth + show.glyph_width > hw::kFrameBytes) {
    toml.add(toml.at(value), "glyph \"" + std::string(name) + "\" at (" + std::to_string(x) + ", " +
                                 std::to_string(y) + ") runs past the end of the 320 x 200 font sheet");
    return std::nullopt;
  }
  return static_cast<u16>(offset);
}

void read_glyph_table(ShowToml& toml, const toml::table& t, bool sizes_known, bool small_as_capitals, Show& show) {
  const toml::node* glyphs_node = t.get("glyphs");
  if (!glyphs_node) {
    toml.add(toml.at(t), "[font] needs a [font.glyphs] table: character = [x, y] of each glyph's top-left pixel");
    return;
  }
  const toml::table* glyphs = glyphs_node->as_table();
  if (!glyphs) {
    toml.add(toml.at(*glyphs_node), "font.glyphs must be a table of character = [x, y]");
    return;
  }
  toml.note_field("glyph_offset", toml.at(*glyphs));
  auto& glyph_origins = toml.origins().glyph;
  std::set<unsigned> listed;
  for (const auto& [key, value] : *glyphs) {
    const std::string_view name = key.str();
    const auto byte = glyph_byte(name);
    if (!byte) {
      toml.add(toml.at(key.source()), "font.glyphs key \"" + std::string(name) +
                                          "\" must be one ASCII character or a byte value 0xNN");
      continue;
    }
    const auto offset = glyph_position(toml, name, value, sizes_known, show);
    if (!offset) continue;
    show.glyph_offset[*byte] = *offset;
    glyph_origins[*byte] = toml.at(value);
    listed.insert(*byte);
  }
  if (!small_as_capitals) return;
  for (unsigned c = 'a'; c <= 'z'; ++c) {
    if (listed.count(c)) continue;
    const unsigned capital = c - 'a' + 'A';
    show.glyph_offset[c] = show.glyph_offset[capital];
    if (const auto origin = glyph_origins.find(capital); origin != glyph_origins.end()) glyph_origins[c] = origin->second;
  }
}

// "bin" or "text": as set, else by the file's extension; nullopt (and a problem) when neither says.
// A format that is not a string is a problem of its own, and the extension still decides.
std::optional<std::string> end_screen_format(ShowToml& toml, const toml::table& t, const std::string& path,
                                             const SourceLocation& where) {
  if (const toml::node* node = toml.string_node(t, "end_screen", "format")) {
    const std::string format = *node->value<std::string>();
    if (format == "bin" || format == "text") return format;
    toml.add(toml.at(*node), "end_screen.format must be \"bin\" or \"text\"");
    return std::nullopt;
  }
  std::string extension = fs::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  if (extension == ".bin") return "bin";
  if (extension == ".txt") return "text";
  toml.add(where, "cannot tell the end screen's form from \"" + extension +
                      "\": name it .bin or .txt, or set format = \"bin\" or \"text\"");
  return std::nullopt;
}

// Every entry that a pixel of a glyph uses, for each glyph the table can show: the listed
// ones, small letters as their capitals, and the sheet's top-left glyph that every unlisted
// byte shows.
void mark_glyph_entries(const Show& show, std::array<bool, 256>& entries) {
  std::set<unsigned> offsets(show.glyph_offset.begin(), show.glyph_offset.end());
  const unsigned height = std::min<unsigned>(show.glyph_height, intro::kMaxGlyphHeight);
  const unsigned width = std::min(show.glyph_width, 255u);
  for (const unsigned offset : offsets) {
    for (unsigned r = 0; r < height; ++r) {
      for (unsigned x = 0; x < width; ++x) {
        const std::size_t at = offset + std::size_t{r} * hw::kGraphicsImageWidth + x;
        if (at < show.font.size()) entries[show.font[at]] = true;
      }
    }
  }
}

// Every entry that a {push} rotates, a {copy} reads or a {copy} writes, in the part of the
// script that the reader reaches (up to its first restart).
void mark_script_entries(const ScriptBytes& script, std::array<bool, 256>& entries) {
  const auto mark = [&](unsigned first, unsigned end) {
    for (unsigned e = first; e < std::min(end, 256u); ++e) entries[e] = true;
  };
  const auto& bytes = script.bytes;
  for (std::size_t i = 0; i < bytes.size() && i < intro::kScriptBytes; ++i) {
    const u8 b = bytes[i];
    if (b == intro::kCommandRestart) break;
    if ((b == intro::kCommandCyclePush || b == intro::kCommandPaletteCopy) && i + 3 < bytes.size()) {
      const unsigned first = bytes[i + 1], end = bytes[i + 2];
      mark(first, end);
      if (b == intro::kCommandPaletteCopy && end > first) mark(bytes[i + 3], bytes[i + 3] + (end - first));
    }
    i += static_cast<std::size_t>(intro::operand_count(b));
  }
}

}  // namespace

void quantise_picture_around_show(ShowToml& toml, Show& show) {
  if (!show.picture_quantised) return;
  std::array<bool, 256> kept{};
  mark_glyph_entries(show, kept);
  mark_script_entries(show.script, kept);
  if (show.reserve) {
    for (unsigned e = show.reserve->first; e <= show.reserve->second; ++e) kept[e] = true;
  }
  kept[0] = kept[255] = false;  // the band's black and the white are the quantiser's own
  const auto free = free_entries_outside(kept);
  if (free.size() < 2) {
    toml.add(toml.origins().field["picture palette"],
             "the quantised picture needs at least two entries, and the show leaves it " + std::to_string(free.size()) +
                 ": the font's glyphs and the script's {push} and {copy} ranges" +
                 (show.reserve ? " and picture.reserve" : "") + " use entries " + intro::describe_entries(kept) +
                 "; draw the glyphs in fewer entries or narrow those ranges");
    return;
  }
  show.kept_from_picture = kept;
  // A build that already failed writes no image: the quantisation would be thrown away.
  if (!toml.problems().empty()) return;
  QuantisedPicture q = quantise_picture(show.truecolor_rgb, hw::kGraphicsImageWidth, hw::kFrameRows, free);
  show.picture = std::move(q.pixels);
  show.palette = q.palette;
}

void read_picture(ShowToml& toml, const toml::table& t, Show& show) {
  toml.check_keys(t, "picture", {"file", "reserve"});
  SourceLocation where;
  const auto path = toml.file_of(t, "picture", where);
  read_reserve(toml, t, show);
  if (!path) return;
  toml.note_field("picture palette", where);
  std::string error;
  const auto png = read_png(*path, error, &toml.inputs());
  if (!png) {
    toml.add(where, "cannot read the picture " + *path + ": " + error);
    return;
  }
  if (png->width != hw::kGraphicsImageWidth || png->height != hw::kFrameRows) {
    toml.add(where, *path + ": the picture must be 320 x 200 pixels, is " + std::to_string(png->width) + " x " +
                        std::to_string(png->height));
    return;
  }
  if (png->indexed) {
    if (show.reserve) {
      toml.add(toml.origins().reserve, "picture.reserve is for a picture the tool quantises; " + *path +
                                           " is indexed, and its own palette is used as it is");
    }
    show.picture = png->indices;
    for (std::size_t i = 0; i < 768; ++i) show.palette[i] = static_cast<u8>(png->palette[i] >> 2);
  } else {
    show.truecolor_rgb = png->rgb;  // quantised once the font and the script say which entries they use
    show.picture_quantised = true;
  }
}

void read_font(ShowToml& toml, const toml::table& t, bool sizes_known, Show& show) {
  toml.check_keys(t, "font", {"file", "small_letters", "glyphs"});
  read_font_sheet(toml, t, show);
  const bool small_as_capitals = small_letters_as_capitals(toml, t);
  read_glyph_table(toml, t, sizes_known, small_as_capitals, show);
}

void read_script_section(ShowToml& toml, const toml::table& t, Show& show) {
  toml.check_keys(t, "script", {"file"});
  SourceLocation where;
  const auto path = toml.file_of(t, "script", where);
  std::string text;
  if (!path || !toml.read_file(*path, where, text)) return;
  show.script = parse_script(text, *path, toml.problems());
  if (show.script.bytes.size() > intro::kScriptBytes) {
    toml.add(show.script.origins[intro::kScriptBytes], "the script passes its 4000 bytes here (" +
                                                           std::to_string(show.script.bytes.size()) + " bytes in all)");
  }
}

void read_end_screen(ShowToml& toml, const toml::table& t, Show& show) {
  toml.check_keys(t, "end_screen", {"file", "format", "size"});
  SourceLocation where;
  const auto path = toml.file_of(t, "end_screen", where);
  toml.note_field("end_screen_size", where);
  if (auto v = toml.integer(t, "end_screen", "size", 0, 4000, "end_screen_size")) {
    show.end_screen_size = static_cast<unsigned>(*v);
  }
  if (!path) return;
  const auto format = end_screen_format(toml, t, *path, where);
  std::string bytes;
  if (!format || !toml.read_file(*path, where, bytes, *format == "bin" ? kMaxEndScreenBinBytes : kMaxTextSourceBytes)) {
    return;
  }
  const auto screen = *format == "bin" ? read_end_screen_bin(bytes, *path, where, toml.problems())
                                       : parse_end_screen_text(bytes, *path, toml.problems());
  if (screen) show.end_screen = *screen;
}

void read_path_section(ShowToml& toml, const toml::table& t, Show& show) {
  toml.check_keys(t, "path", {"file"});
  SourceLocation where;
  const auto path = toml.file_of(t, "path", where);
  toml.note_field("path_length", where);
  std::string text;
  if (!path || !toml.read_file(*path, where, text)) return;
  show.path = parse_path(text, *path, toml.problems());
}

}  // namespace authoring
