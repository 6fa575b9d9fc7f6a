// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/roster_sources.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <map>

#include <toml++/toml.h>

#include "authoring/end_screen.h"
#include "authoring/png_reader.h"
#include "authoring/problems.h"
#include "authoring/quantise.h"
#include "authoring/text_source.h"
#include "hw/vga/code_page_437.h"

namespace authoring {
namespace {

namespace fs = std::filesystem;
using roster::kFirstGlyphCode;
using roster::kGlyphCount;
using roster::u8;

constexpr const char* kSpriteFiles[3] = {"sprite1.png", "sprite2.png", "sprite3.png"};

std::string character_name(std::size_t k) {
  const char c = static_cast<char>(kFirstGlyphCode + k);
  return "code " + std::to_string(int{c}) + " '" + std::string(1, c) + "'";
}

// "entries 192..199, 213..220" for a set of palette entries.
std::string entry_ranges(const std::vector<unsigned>& entries) {
  std::string out;
  for (std::size_t i = 0; i < entries.size();) {
    std::size_t j = i;
    while (j + 1 < entries.size() && entries[j + 1] == entries[j] + 1) ++j;
    out += (out.empty() ? "" : ", ") + std::to_string(entries[i]) +
           (j > i ? ".." + std::to_string(entries[j]) : std::string());
    i = j + 1;
  }
  return (entries.size() == 1 ? "entry " : "entries ") + out;
}

// The capitals a small or accented letter shows as. The roster's font holds codes 33..96
// only, so code page 437's accented capitals (80h and up) can never be drawn: a letter keeps
// its base letter and loses its accent ("ë" and "Ë" show as E, "æ" as AE). Empty for a
// character that is no letter to fold.
std::string_view capitals_for(char32_t c) {
  if (c >= 'a' && c <= 'z') {
    static const std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return kLetters.substr(c - 'a', 1);
  }
  if (c < 0xC0 || c > 0xFF || c == 0xD7 || c == 0xF7) return {};  // Latin-1 letters only, not x or /
  // U+00C0..U+00DF, and the same for the small letters U+00E0..U+00FF (U+00FF is y).
  static const std::string_view kLatin1[32] = {"A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E",
                                               "E", "I", "I", "I", "I", "D", "N", "O", "O", "O", "O",
                                               "O", "",  "O", "U", "U", "U", "U", "Y", "TH", "SS"};
  return c == 0xFF ? "Y" : kLatin1[(c - 0xC0) & 31];
}

// One line of names.txt as read: its codes after folding, with the column and the character
// each came from.
struct NameLine {
  std::string written;
  std::vector<u8> codes;
  std::vector<unsigned> columns;
  std::vector<char32_t> characters;
  bool folded = false;
};

class RosterReader {
 public:
  explicit RosterReader(std::string toml_path)
      : toml_path_(std::move(toml_path)), folder_(fs::path(toml_path_).parent_path()) {}

  RosterBuild run() {
    RosterBuild result;
    if (read_sources()) {
      check_names();
      check_assets();
      if (picture_read_ && !roster::names_can_show(assets_)) {
        const bool truecolor = !picture_png_->indexed;
        problems_.add(picture_at_, picture_path_ + ": " + roster::hidden_names_problem() +
                                       (truecolor ? ", which a truecolor picture's black (0, 0, 0) pixels become" : ""));
      }
      if (problems_.empty()) result.assets = std::move(assets_);
    }
    result.problems = problems_.lines();
    result.warnings = warnings_.lines();
    result.inputs = std::move(inputs_);
    result.source_files = std::move(source_files_);
    return result;
  }

 private:
  std::string toml_path_;
  fs::path folder_;
  Problems problems_, warnings_;
  io::InputsRead inputs_;
  std::vector<std::string> source_files_;
  roster::RosterAssets assets_;
  SourceLocation picture_at_, sheet_at_;
  std::array<SourceLocation, kGlyphCount> box_at_{};
  std::array<SourceLocation, roster::kNameCount> name_at_{};
  // What was read soundly: a check that needs a part that was not is left out, so that every
  // problem reported is one the author has to fix.
  bool picture_read_ = false, sheet_read_ = false, boxes_read_ = false, sprites_read_ = false, names_read_ = false;
  std::optional<PngPicture> picture_png_;
  std::string picture_path_, sheet_path_, names_path_;
  std::array<u8, roster::kPaletteBytes> sheet_palette_{};  // the sheet PNG's own colours, 6-bit
  std::array<NameLine, roster::kNameCount> names_;

  SourceLocation at(const toml::node& node) const {
    return {toml_path_, static_cast<unsigned>(node.source().begin.line),
            static_cast<unsigned>(node.source().begin.column)};
  }

  // False when roster.toml itself could not be read; every other problem is collected and
  // the reading goes on.
  bool read_sources() {
    source_files_.push_back(toml_path_);
    std::string text, error;
    if (!read_whole_file(toml_path_, text, error, kMaxShowTomlBytes, &inputs_)) {
      problems_.add({toml_path_}, "cannot read the roster sources: " + error);
      return false;
    }
    toml::table root;
    try {
      root = toml::parse(text, toml_path_);
    } catch (const toml::parse_error& e) {
      problems_.add({toml_path_, static_cast<unsigned>(e.source().begin.line),
                     static_cast<unsigned>(e.source().begin.column)},
                    "not valid TOML: " + std::string(e.description()));
      return false;
    }
    check_keys(root, "", {"picture", "font", "sprites", "names"});
    if (const auto* t = section(root, "picture")) read_picture(*t);
    if (const auto* t = section(root, "font")) read_font(*t);
    if (const auto* t = section(root, "sprites")) read_sprites(*t);
    if (const auto* t = section(root, "names")) read_names(*t);
    // A truecolor picture is quantised around the font's and the sprites' colours, so it
    // comes last.
    finish_picture();
    return true;
  }

  void check_keys(const toml::table& table, std::string_view name, std::initializer_list<std::string_view> allowed) {
    for (const auto& [key, value] : table) {
      if (std::find(allowed.begin(), allowed.end(), key.str()) != allowed.end()) continue;
      std::string known;
      for (const auto& a : allowed) known += (known.empty() ? "" : ", ") + std::string(a);
      problems_.add({toml_path_, static_cast<unsigned>(key.source().begin.line),
                     static_cast<unsigned>(key.source().begin.column)},
                    "unknown key \"" + std::string(key.str()) + "\"" +
                        (name.empty() ? std::string() : " in [" + std::string(name) + "]") + " (known: " + known + ")");
    }
  }

  const toml::table* section(const toml::table& root, std::string_view name) {
    const toml::node* node = root.get(name);
    if (!node) {
      problems_.add({toml_path_}, "the roster needs a [" + std::string(name) + "] table");
      return nullptr;
    }
    if (!node->is_table()) {
      problems_.add(at(*node), "\"" + std::string(name) + "\" must be a table ([" + std::string(name) + "])");
      return nullptr;
    }
    return node->as_table();
  }

  // A file named by `key`, relative to the folder of roster.toml.
  std::optional<std::string> file_named(const toml::table& table, std::string_view section_name, std::string_view key,
                                        SourceLocation& where) {
    const toml::node* node = table.get(key);
    where = node ? at(*node) : at(table);
    if (!node || !node->is_string()) {
      problems_.add(where, "[" + std::string(section_name) + "] needs " + std::string(key) + " = \"FILE\"");
      return std::nullopt;
    }
    const fs::path name = fs::path(*node->value<std::string>());
    const std::string path = (name.is_absolute() ? name : folder_ / name).string();
    source_files_.push_back(path);
    return path;
  }

  std::optional<PngPicture> png(const std::string& path, const SourceLocation& where, const std::string& what) {
    std::string error;
    auto png = read_png(path, error, &inputs_);
    if (!png) problems_.add(where, "cannot read the " + what + " " + path + ": " + error);
    return png;
  }

  // An indexed PNG; `what` names it in messages.
  std::optional<PngPicture> indexed_png(const std::string& path, const SourceLocation& where, const std::string& what) {
    auto picture = png(path, where, what);
    if (picture && !picture->indexed) {
      problems_.add(where, path + ": the " + what + " must be an indexed (palette) PNG: its pixel values are the "
                                  "roster's palette entries");
      return std::nullopt;
    }
    return picture;
  }

  void read_picture(const toml::table& t) {
    check_keys(t, "picture", {"file"});
    const auto path = file_named(t, "picture", "file", picture_at_);
    if (!path) return;
    picture_path_ = *path;
    auto picture = png(*path, picture_at_, "picture");
    if (!picture) return;
    if (picture->width != hw::kGraphicsImageWidth || picture->height != hw::kFrameRows) {
      problems_.add(picture_at_, *path + ": the picture must be 320 x 200 pixels, is " +
                                     std::to_string(picture->width) + " x " + std::to_string(picture->height));
      return;
    }
    picture_png_ = std::move(picture);
  }

  void finish_picture() {
    if (!picture_png_) return;
    if (picture_png_->indexed) {
      assets_.picture = picture_png_->indices;
      // The PNG's 8-bit colours carry the DAC's 6-bit values in their upper bits.
      for (std::size_t i = 0; i < roster::kPaletteBytes; ++i) {
        assets_.palette[i] = static_cast<u8>(picture_png_->palette[i] >> 2);
      }
      picture_read_ = true;
      if (sheet_read_ && boxes_read_ && sprites_read_) take_entries_from_sheet();
    } else if (sheet_read_ && boxes_read_ && sprites_read_) {
      quantise_around_the_roster_colours();
    }
  }

  // The ink colours of the glyph sheet, inside its boxes.
  std::vector<unsigned> inks() const {
    std::array<bool, 256> ink{};
    for (std::size_t k = 0; k < kGlyphCount; ++k) {
      const roster::GlyphBox b = roster::glyph_box(assets_.glyph_table, k);
      if (b.x0 > b.x1 || b.x1 > hw::kGraphicsImageWidth || b.y0 > b.y1) continue;
      for (std::size_t y = b.y0; y <= b.y1; ++y) {
        for (std::size_t x = b.x0; x < b.x1 && y * hw::kGraphicsImageWidth + x < assets_.glyph_sheet.size(); ++x) {
          ink[assets_.glyph_sheet[y * hw::kGraphicsImageWidth + x]] = true;
        }
      }
    }
    std::vector<unsigned> out;
    for (unsigned c = 1; c < 256; ++c) {
      if (ink[c]) out.push_back(c);
    }
    return out;
  }
  // The sprites' colours, the lamp that flickers (132) and the colour it flickers to (133).
  std::vector<unsigned> sprite_and_lamp_entries() const {
    std::array<bool, 256> kept{};
    for (const auto& sprite : assets_.sprites) {
      for (const u8 v : sprite) kept[v] = kept[v] || v != 0;
    }
    kept[roster::kLampEntry] = kept[roster::kLampFlareEntry] = true;
    std::vector<unsigned> out;
    for (unsigned e = 1; e < 256; ++e) {
      if (kept[e]) out.push_back(e);
    }
    return out;
  }
  // The palette entries the display loop draws with besides the picture's own: colour 0,
  // every ink colour of the font with its seven darker shades, the sprites and the lamp.
  std::vector<unsigned> roster_entries() const {
    std::array<bool, 256> kept{};
    kept[0] = true;
    for (const unsigned c : inks()) {
      for (unsigned e = c; e < c + roster::kShadeSteps && e < 256; ++e) kept[e] = true;
    }
    for (const unsigned e : sprite_and_lamp_entries()) kept[e] = true;
    std::vector<unsigned> out;
    for (unsigned e = 0; e < 256; ++e) {
      if (kept[e]) out.push_back(e);
    }
    return out;
  }

  // A truecolor picture: its colours go into the entries the roster does not draw with, and
  // those keep the glyph sheet's colours. Black (and transparent) pixels become colour 0, the
  // see-through colour.
  void quantise_around_the_roster_colours() {
    const std::vector<unsigned> kept = roster_entries();
    std::vector<unsigned char> free;
    for (unsigned e = kFirstFreeEntry; e <= kLastFreeEntry; ++e) {
      if (!std::binary_search(kept.begin(), kept.end(), e)) free.push_back(static_cast<unsigned char>(e));
    }
    if (free.size() < 2) {
      problems_.add(picture_at_, picture_path_ + ": the font's ink shades and the sprites take " + entry_ranges(kept) +
                                     ", leaving no room for a truecolor picture's colours");
      return;
    }
    const std::vector<unsigned char>& rgb = picture_png_->rgb;
    const QuantisedPicture q = quantise_picture(rgb, picture_png_->width, picture_png_->height, free);
    assets_.palette = sheet_palette_;
    for (const unsigned char e : free) std::copy_n(&q.palette[e * 3u], 3, &assets_.palette[e * 3u]);
    assets_.picture = q.pixels;
    for (std::size_t i = 0; i < assets_.picture.size(); ++i) {
      if (rgb[i * 3] == 0 && rgb[i * 3 + 1] == 0 && rgb[i * 3 + 2] == 0) assets_.picture[i] = 0;
    }
    picture_read_ = true;
  }

  // An indexed picture quantised elsewhere fills the palette with its own colours, or holds
  // only as many entries as it has colours. An ink ramp that does not darken in it, but that
  // none of its pixels use, takes the glyph sheet's colours instead (when they darken); so do
  // the sprites' and the lamp's entries that its palette lacks. The build says so.
  void take_entries_from_sheet() {
    std::array<bool, 256> used{};
    for (const u8 v : assets_.picture) used[v] = true;
    std::vector<unsigned> taken;
    for (const unsigned c : inks()) {
      if (c + roster::kShadeSteps > 256 || roster::ink_ramp_fault(assets_.palette, c).empty() ||
          !roster::ink_ramp_fault(sheet_palette_, c).empty()) {
        continue;
      }
      if (std::any_of(used.begin() + c, used.begin() + c + roster::kShadeSteps, [](bool u) { return u; })) continue;
      for (unsigned e = c; e < c + roster::kShadeSteps; ++e) {
        std::copy_n(&sheet_palette_[e * 3], 3, &assets_.palette[e * 3]);
        if (taken.empty() || taken.back() < e) taken.push_back(e);
      }
    }
    if (!taken.empty()) {
      warnings_.add(picture_at_, "warning: " + picture_path_ + ": palette " + entry_ranges(taken) +
                                     " do not grow darker as the font's ink shades must, and no pixel of the picture "
                                     "uses them: they take the colours of " + sheet_path_ + " instead");
    }
    std::vector<unsigned> lacking;
    for (const unsigned e : sprite_and_lamp_entries()) {
      if (e < picture_png_->palette_entries || used[e]) continue;
      std::copy_n(&sheet_palette_[e * 3], 3, &assets_.palette[e * 3]);
      lacking.push_back(e);
    }
    if (!lacking.empty()) {
      warnings_.add(picture_at_, "warning: " + picture_path_ + ": its palette has " +
                                     std::to_string(picture_png_->palette_entries) +
                                     " entries, so the sprites' and the lamp's " + entry_ranges(lacking) +
                                     " take the colours of " + sheet_path_);
    }
  }

  // Whether the pixels of an indexed picture use any of the shades of ink colour c.
  bool picture_uses_shades_of(unsigned c) const {
    return picture_png_ && picture_png_->indexed &&
           std::any_of(assets_.picture.begin(), assets_.picture.end(),
                       [c](u8 v) { return v >= c && v < c + roster::kShadeSteps; });
  }

  void read_font(const toml::table& t) {
    check_keys(t, "font", {"sheet", "sheet_bytes", "boxes"});
    if (const auto path = file_named(t, "font", "sheet", sheet_at_)) read_sheet(t, *path);
    const toml::node* boxes_node = t.get("boxes");
    const toml::table* boxes = boxes_node ? boxes_node->as_table() : nullptr;
    if (!boxes) {
      problems_.add(boxes_node ? at(*boxes_node) : at(t),
                    "[font] needs a [font.boxes] table: character = [x0, x1, y0, y1] for each of the codes 33..96");
      return;
    }
    const std::size_t problems_before = problems_.size();
    std::array<bool, kGlyphCount> listed{};
    for (const auto& [key, value] : *boxes) {
      const std::string_view name = key.str();
      const SourceLocation key_at{toml_path_, static_cast<unsigned>(key.source().begin.line),
                                  static_cast<unsigned>(key.source().begin.column)};
      if (name.size() != 1 || name[0] < static_cast<char>(roster::kFirstGlyphCode) ||
          name[0] > static_cast<char>(roster::kLastGlyphCode)) {
        problems_.add(key_at, "font.boxes key \"" + std::string(name) +
                                  "\" must be one of the characters with a glyph, codes 33..96 (! to `)");
        continue;
      }
      const std::size_t k = static_cast<std::size_t>(name[0] - kFirstGlyphCode);
      box_at_[k] = at(value);
      listed[k] = true;
      const toml::array* fields = value.as_array();
      std::array<long long, 4> v{-1, -1, -1, -1};
      if (fields && fields->size() == 4) {
        for (std::size_t f = 0; f < 4; ++f) v[f] = (*fields)[f].is_integer() ? (*fields)[f].value_or(-1LL) : -1;
      }
      if (std::any_of(v.begin(), v.end(), [](long long x) { return x < 0 || x > 65535; })) {
        problems_.add(at(value), "box of " + character_name(k) + " must be [x0, x1, y0, y1], four numbers 0..65535");
        continue;
      }
      for (std::size_t f = 0; f < 4; ++f) {
        assets_.glyph_table[k * roster::kGlyphBoxBytes + 2 * f] = static_cast<u8>(v[f]);
        assets_.glyph_table[k * roster::kGlyphBoxBytes + 2 * f + 1] = static_cast<u8>(v[f] >> 8);
      }
    }
    for (std::size_t k = 0; k < kGlyphCount; ++k) {
      if (!listed[k]) problems_.add(at(*boxes_node), "font.boxes has no box for " + character_name(k));
    }
    boxes_read_ = problems_.size() == problems_before;
  }

  void read_sheet(const toml::table& t, const std::string& path) {
    sheet_path_ = path;
    const auto png = indexed_png(path, sheet_at_, "glyph sheet");
    if (!png) return;
    if (png->width != hw::kGraphicsImageWidth || png->height < 1 || png->height > hw::kFrameRows) {
      problems_.add(sheet_at_, path + ": the glyph sheet must be 320 pixels wide and 1..200 high, is " +
                                   std::to_string(png->width) + " x " + std::to_string(png->height));
      return;
    }
    std::size_t bytes = png->indices.size();
    if (const toml::node* node = t.get("sheet_bytes")) {
      const auto value = node->value<long long>();
      if (!node->is_integer() || !value || *value < 1 || static_cast<std::size_t>(*value) > png->indices.size()) {
        problems_.add(at(*node), "font.sheet_bytes must be 1.." + std::to_string(png->indices.size()) +
                                     " (the sheet's rows of 320 pixels)");
        return;
      }
      bytes = static_cast<std::size_t>(*value);
      const auto lost = std::find_if(png->indices.begin() + static_cast<std::ptrdiff_t>(bytes), png->indices.end(),
                                     [](unsigned char v) { return v != 0; });
      if (lost != png->indices.end()) {
        const std::size_t at_pixel = static_cast<std::size_t>(lost - png->indices.begin());
        problems_.add(at(*node), "font.sheet_bytes " + std::to_string(bytes) + " leaves out ink at (" +
                                     std::to_string(at_pixel % hw::kGraphicsImageWidth) + ", " +
                                     std::to_string(at_pixel / hw::kGraphicsImageWidth) +
                                     ") of the sheet");
        return;
      }
    }
    assets_.glyph_sheet.assign(png->indices.begin(), png->indices.begin() + static_cast<std::ptrdiff_t>(bytes));
    for (std::size_t i = 0; i < roster::kPaletteBytes; ++i) sheet_palette_[i] = static_cast<u8>(png->palette[i] >> 2);
    sheet_read_ = true;
  }

  void read_sprites(const toml::table& t) {
    check_keys(t, "sprites", {"files"});
    const toml::node* node = t.get("files");
    const toml::array* files = node ? node->as_array() : nullptr;
    if (!files || files->size() != 3 || !std::all_of(files->begin(), files->end(), [](const toml::node& n) { return n.is_string(); })) {
      problems_.add(node ? at(*node) : at(t), "[sprites] needs files = [\"FILE\", \"FILE\", \"FILE\"], the three sprites");
      return;
    }
    const std::size_t problems_before = problems_.size();
    for (std::size_t k = 0; k < 3; ++k) {
      const toml::node& entry = (*files)[k];
      const fs::path name = fs::path(*entry.value<std::string>());
      const std::string path = (name.is_absolute() ? name : folder_ / name).string();
      source_files_.push_back(path);
      const roster::SpriteShape& shape = roster::kSpriteShapes[k];
      const auto png = indexed_png(path, at(entry), "sprite");
      if (!png) continue;
      if (png->width != shape.width || png->height != shape.height) {
        problems_.add(at(entry), path + ": sprite " + std::to_string(k + 1) + " must be " + std::to_string(shape.width) +
                                     " x " + std::to_string(shape.height) + " pixels, is " + std::to_string(png->width) +
                                     " x " + std::to_string(png->height));
        continue;
      }
      // The program holds a sprite column by column.
      auto& pixels = assets_.sprites[k];
      pixels.assign(shape.bytes(), 0);
      for (std::size_t y = 0; y < shape.height; ++y) {
        for (std::size_t x = 0; x < shape.width; ++x) pixels[x * shape.height + y] = png->indices[y * shape.width + x];
      }
    }
    sprites_read_ = problems_.size() == problems_before;
  }

  void read_names(const toml::table& t) {
    check_keys(t, "names", {"file"});
    SourceLocation where;
    const auto path = file_named(t, "names", "file", where);
    if (!path) return;
    names_path_ = *path;
    std::string text, error;
    if (!read_whole_file(*path, text, error, kMaxTextSourceBytes, &inputs_)) {
      problems_.add(where, "cannot read the names " + *path + ": " + error);
      return;
    }
    auto lines = split_lines(text);
    if (!lines.empty() && lines.back().text.empty()) lines.pop_back();  // the last line's line break
    if (lines.size() != roster::kNameCount) {
      problems_.add({*path, lines.size() > roster::kNameCount ? lines[roster::kNameCount].number : 0},
                    "has " + std::to_string(lines.size()) +
                        " lines; the roster shows twelve texts, one a line: the title, then eleven names");
      return;
    }
    for (std::size_t n = 0; n < roster::kNameCount; ++n) {
      name_at_[n] = {*path, lines[n].number, 0};
      NameLine& name = names_[n];
      const std::string_view line = lines[n].text;
      name.written = line;
      std::size_t pos = 0;
      bool told_utf8 = false;
      std::vector<char32_t> told;  // each character outside the code page is named once a line
      for (unsigned column = 1; pos < line.size(); ++column) {
        const auto c = next_code_point(line, pos);
        if (!c) {
          if (!told_utf8) problems_.add({*path, lines[n].number, column}, "not UTF-8");
          told_utf8 = true;
          continue;
        }
        const std::string_view capitals = capitals_for(*c);
        name.folded = name.folded || !capitals.empty();
        const std::u32string as_written(1, *c);
        for (const char32_t shown : capitals.empty() ? as_written : std::u32string(capitals.begin(), capitals.end())) {
          const auto code = shown == 0 ? std::optional<unsigned char>(0) : code_for_character(shown);
          if (!code) {
            if (std::find(told.begin(), told.end(), *c) == told.end()) {
              problems_.add({*path, lines[n].number, column}, describe_code_point(*c) + " is no character of code page 437");
            }
            told.push_back(*c);
            continue;
          }
          name.codes.push_back(*code);
          name.columns.push_back(column);
          name.characters.push_back(*c);
        }
      }
      assets_.name_texts[n] = name.codes;
    }
    names_read_ = true;
  }

  // After the font: every character must have a glyph or be a space, and the folding of
  // small and accented letters is told once.
  void check_names() {
    if (!names_read_) return;
    std::vector<std::size_t> folded;
    for (std::size_t n = 0; n < roster::kNameCount; ++n) {
      const NameLine& name = names_[n];
      if (name.folded) folded.push_back(n);
      if (!boxes_read_) continue;
      std::vector<char32_t> told;
      for (std::size_t i = 0; i < name.codes.size(); ++i) {
        const u8 code = name.codes[i];
        if (code == ' ' || has_glyph(code)) continue;
        if (std::find(told.begin(), told.end(), name.characters[i]) != told.end()) continue;
        told.push_back(name.characters[i]);
        problems_.add({names_path_, name_at_[n].line, name.columns[i]},
                      describe_code_point(name.characters[i]) + " has no glyph in the font sheet; it has " +
                          glyph_list() + " and the space");
      }
    }
    if (folded.empty()) return;
    const NameLine& first = names_[folded.front()];
    std::string shown;
    for (const u8 code : first.codes) hw::append_utf8(shown, hw::cp437_to_unicode(code));
    warnings_.add({names_path_}, "warning: small letters show as capitals, accented ones as capitals without "
                                 "their accents: line " + std::to_string(name_at_[folded.front()].line) + " \"" + first.written +
                                     "\" shows as \"" + shown + "\"" +
                                     (folded.size() > 1 ? " (and " + std::to_string(folded.size() - 1) +
                                                              (folded.size() > 2 ? " more lines)" : " more line)")
                                                        : std::string()));
  }

  bool has_glyph(u8 code) const {
    if (code < roster::kFirstGlyphCode || code > roster::kLastGlyphCode) return false;
    const roster::GlyphBox b = roster::glyph_box(assets_.glyph_table, code - kFirstGlyphCode);
    return b.x1 > b.x0;
  }

  // "! \" # ... 0-9 ... A-Z [ \ ] ^ _ `": the characters with a glyph, runs of digits and
  // letters shortened.
  std::string glyph_list() const {
    std::string out;
    for (unsigned code = roster::kFirstGlyphCode; code <= roster::kLastGlyphCode;) {
      if (!has_glyph(static_cast<u8>(code))) {
        ++code;
        continue;
      }
      unsigned last = code;
      const auto alnum = [](unsigned c) { return std::isalnum(static_cast<int>(c)) != 0; };
      while (alnum(code) && last + 1 <= roster::kLastGlyphCode && alnum(last + 1) && has_glyph(static_cast<u8>(last + 1))) {
        ++last;
      }
      if (!out.empty()) out += ' ';
      out += static_cast<char>(code);
      if (last >= code + 2) {
        out += '-';
        out += static_cast<char>(last);
      } else {
        last = code;
      }
      code = last + 1;
    }
    return out;
  }

  // The requirements of the renderer and the display loop, on every part that was read.
  void check_assets() {
    for (const roster::AssetProblem& problem : roster::check_assets(assets_)) {
      switch (problem.field) {
        case roster::AssetField::palette:
          if (picture_read_) problems_.add(picture_at_, roster::describe(problem));
          break;
        case roster::AssetField::glyph_table:
          if (boxes_read_ && sheet_read_) problems_.add(box_at_[problem.index], roster::describe(problem));
          break;
        case roster::AssetField::glyph_sheet:
          if (boxes_read_ && sheet_read_ && picture_read_) {
            std::string message = roster::describe(problem);
            if (picture_uses_shades_of(problem.ink)) {
              message += "; the picture's own pixels use entries " + std::to_string(problem.ink) + ".." +
                         std::to_string(problem.ink + roster::kShadeSteps - 1) + ": give " + picture_path_ + " as a truecolor PNG and the build quantises it around them";
            }
            problems_.add(box_at_[problem.index], message);
          }
          break;
        case roster::AssetField::name_texts:
          if (boxes_read_ && names_read_) problems_.add(name_at_[problem.index], "this text " + problem.message);
          break;
      }
    }
  }
};

std::vector<unsigned char> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string roster_toml(const roster::RosterAssets& assets) {
  std::string t =
      "# The roster's sources. Build them with:  retrace build roster.toml -o roster.img\n"
      "# Every file named here is relative to this folder; authoring/README.md describes the forms.\n"
      "\n"
      "[picture]\n"
      "# 320 x 200, indexed: its pixels are the picture, its 256 palette entries the roster palette\n"
      "# (the upper six bits of each 8-bit colour go to the DAC). Colour 0 is the see-through colour\n"
      "# that the names pass behind. A truecolor picture is quantised around the font's ink shades,\n"
      "# the sprites' colours and the lamp (132, 133), which keep the sheet's colours; its black\n"
      "# pixels become colour 0.\n"
      "file = \"picture.png\"\n"
      "\n"
      "[font]\n"
      "# Indexed, 320 pixels wide: the pixel values are taken as they are, as entries of the\n"
      "# picture's palette; 0 is no ink. Every ink colour c must head eight entries c..c+7 that\n"
      "# grow darker: the roster shades a name with them as it enters and leaves.\n"
      "sheet = \"glyph_sheet.png\"\n"
      "# How many bytes of the sheet the roster holds (default: all of its rows).\n"
      "sheet_bytes = " +
      std::to_string(assets.glyph_sheet.size()) +
      "\n"
      "\n"
      "[font.boxes]\n"
      "# character = [x0, x1, y0, y1]: the glyph is sheet columns x0..x1-1 and rows y0..y1 (at most\n"
      "# 21 rows); its width is also how far the pen moves. Codes 33..96, each once: the only\n"
      "# characters a name can show, with the space (a 10-pixel gap).\n";
  for (std::size_t k = 0; k < kGlyphCount; ++k) {
    const char c = static_cast<char>(kFirstGlyphCode + k);
    const std::string key = c == '\'' ? "\"'\"" : "'" + std::string(1, c) + "'";
    const roster::GlyphBox b = roster::glyph_box(assets.glyph_table, k);
    t += key + " = [" + std::to_string(b.x0) + ", " + std::to_string(b.x1) + ", " + std::to_string(b.y0) + ", " +
         std::to_string(b.y1) + "]\n";
  }
  t += "\n[sprites]\n# The three bolts: 62 x 47, 29 x 58 and 18 x 78 pixels, indexed, 0 transparent.\nfiles = [";
  for (std::size_t k = 0; k < 3; ++k) t += std::string(k ? ", " : "") + "\"" + kSpriteFiles[k] + "\"";
  t +=
      "]\n"
      "\n"
      "[names]\n"
      "# UTF-8, twelve lines: the title line, then the eleven names, in the order they rise. The\n"
      "# build shows small letters as capitals and accented letters as plain ones (é, ë and Ë as\n"
      "# E), and says so; any other character without a box above is refused. Each text must fit\n"
      "# the 320-pixel line.\n"
      "file = \"names.txt\"\n";
  return t;
}

std::array<unsigned char, 768> eight_bit_palette(const std::array<u8, roster::kPaletteBytes>& palette) {
  std::array<unsigned char, 768> out{};
  // 6-bit values to 8 bits with the top bits repeated below, so the file shows the colours
  // at full range and the upper six bits are the DAC value again.
  for (std::size_t i = 0; i < 768; ++i) out[i] = static_cast<unsigned char>(palette[i] << 2 | palette[i] >> 4);
  return out;
}

}  // namespace

RosterBuild build_roster(const std::string& roster_toml_path) {
  std::error_code ignored;
  if (fs::is_directory(roster_toml_path, ignored)) {
    return RosterReader((fs::path(roster_toml_path) / "roster.toml").string()).run();
  }
  return RosterReader(roster_toml_path).run();
}

bool is_roster_source(const std::string& path) {
  std::error_code ignored;
  if (fs::is_directory(path, ignored)) return fs::exists(fs::path(path) / "roster.toml", ignored);
  if (fs::path(path).filename() == "roster.toml") return true;
  std::string text, error;
  if (fs::path(path).extension() != ".toml" || !read_whole_file(path, text, error, kMaxShowTomlBytes)) return false;
  try {
    const toml::table root = toml::parse(text, path);
    return root.get("names") != nullptr && root.get("scroller") == nullptr;
  } catch (const toml::parse_error&) {
    return false;
  }
}

std::vector<SourceFile> roster_sources(const roster::RosterAssets& assets) {
  std::vector<SourceFile> files;
  files.push_back({"roster.toml", bytes_of(roster_toml(assets))});
  const auto palette = eight_bit_palette(assets.palette);
  files.push_back({"picture.png", encode_indexed_png(hw::kGraphicsImageWidth, hw::kFrameRows, assets.picture, palette)});
  // The sheet in whole rows; the last partial row is filled out with 0, which sheet_bytes leaves out again.
  std::vector<unsigned char> sheet(assets.glyph_sheet.begin(), assets.glyph_sheet.end());
  const std::size_t rows = (sheet.size() + hw::kGraphicsImageWidth - 1) / hw::kGraphicsImageWidth;
  sheet.resize(rows * hw::kGraphicsImageWidth, 0);
  files.push_back({"glyph_sheet.png", encode_indexed_png(hw::kGraphicsImageWidth, static_cast<unsigned>(rows), sheet, palette)});
  for (std::size_t k = 0; k < 3; ++k) {
    const roster::SpriteShape& shape = roster::kSpriteShapes[k];
    std::vector<unsigned char> rows_first(shape.bytes());
    for (std::size_t y = 0; y < shape.height; ++y) {
      for (std::size_t x = 0; x < shape.width; ++x) rows_first[y * shape.width + x] = assets.sprites[k][x * shape.height + y];
    }
    files.push_back({kSpriteFiles[k], encode_indexed_png(shape.width, shape.height, rows_first, palette)});
  }
  std::string names;
  for (const auto& text : assets.name_texts) {
    for (const u8 code : text) hw::append_utf8(names, hw::cp437_to_unicode(code));
    names += '\n';
  }
  files.push_back({"names.txt", bytes_of(names)});
  return files;
}

}  // namespace authoring
