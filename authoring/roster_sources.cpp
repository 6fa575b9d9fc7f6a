#include "authoring/roster_sources.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>

#include <toml++/toml.h>

#include "authoring/end_screen.h"
#include "authoring/png_reader.h"
#include "authoring/problems.h"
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

class RosterReader {
 public:
  explicit RosterReader(std::string toml_path)
      : toml_path_(std::move(toml_path)), folder_(fs::path(toml_path_).parent_path()) {}

  RosterBuild run() {
    RosterBuild result;
    if (read_sources()) {
      for (const roster::AssetProblem& problem : roster::check_assets(assets_)) {
        problems_.add(origin_of(problem), roster::describe(problem));
      }
      if (problems_.empty()) result.assets = std::move(assets_);
    }
    result.problems = problems_.lines();
    result.inputs = std::move(inputs_);
    result.source_files = std::move(source_files_);
    return result;
  }

 private:
  std::string toml_path_;
  fs::path folder_;
  Problems problems_;
  io::InputsRead inputs_;
  std::vector<std::string> source_files_;
  roster::RosterAssets assets_;
  SourceLocation picture_at_, sheet_at_;
  std::array<SourceLocation, kGlyphCount> box_at_{};
  std::array<SourceLocation, roster::kNameCount> name_at_{};

  SourceLocation at(const toml::node& node) const {
    return {toml_path_, static_cast<unsigned>(node.source().begin.line),
            static_cast<unsigned>(node.source().begin.column)};
  }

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
    return problems_.empty();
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

  // An indexed PNG; `what` names it in messages.
  std::optional<PngPicture> indexed_png(const std::string& path, const SourceLocation& where, const std::string& what) {
    std::string error;
    auto png = read_png(path, error, &inputs_);
    if (!png) {
      problems_.add(where, "cannot read the " + what + " " + path + ": " + error);
      return std::nullopt;
    }
    if (!png->indexed) {
      problems_.add(where, path + ": the " + what + " must be an indexed (palette) PNG: its pixel values are the "
                                  "roster's palette entries");
      return std::nullopt;
    }
    return png;
  }

  void read_picture(const toml::table& t) {
    check_keys(t, "picture", {"file"});
    const auto path = file_named(t, "picture", "file", picture_at_);
    if (!path) return;
    const auto png = indexed_png(*path, picture_at_, "picture");
    if (!png) return;
    if (png->width != roster::kFrameWidth || png->height != roster::kFrameRows) {
      problems_.add(picture_at_, *path + ": the picture must be 320 x 200 pixels, is " + std::to_string(png->width) +
                                     " x " + std::to_string(png->height));
      return;
    }
    assets_.picture = png->indices;
    // The PNG's 8-bit colours carry the DAC's 6-bit values in their upper bits.
    for (std::size_t i = 0; i < roster::kPaletteBytes; ++i) assets_.palette[i] = static_cast<u8>(png->palette[i] >> 2);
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
  }

  void read_sheet(const toml::table& t, const std::string& path) {
    const auto png = indexed_png(path, sheet_at_, "glyph sheet");
    if (!png) return;
    if (png->width != roster::kFrameWidth || png->height < 1 || png->height > roster::kFrameRows) {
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
                                     std::to_string(at_pixel % 320) + ", " + std::to_string(at_pixel / 320) +
                                     ") of the sheet");
        return;
      }
    }
    assets_.glyph_sheet.assign(png->indices.begin(), png->indices.begin() + static_cast<std::ptrdiff_t>(bytes));
  }

  void read_sprites(const toml::table& t) {
    check_keys(t, "sprites", {"files"});
    const toml::node* node = t.get("files");
    const toml::array* files = node ? node->as_array() : nullptr;
    if (!files || files->size() != 3 || !std::all_of(files->begin(), files->end(), [](const toml::node& n) { return n.is_string(); })) {
      problems_.add(node ? at(*node) : at(t), "[sprites] needs files = [\"FILE\", \"FILE\", \"FILE\"], the three sprites");
      return;
    }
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
  }

  void read_names(const toml::table& t) {
    check_keys(t, "names", {"file"});
    SourceLocation where;
    const auto path = file_named(t, "names", "file", where);
    if (!path) return;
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
      std::vector<u8> codes;
      std::size_t pos = 0;
      const std::string_view line = lines[n].text;
      while (pos < line.size()) {
        const std::size_t column = pos + 1;
        const auto c = next_code_point(line, pos);
        const auto code = !c ? std::nullopt : *c == 0 ? std::optional<unsigned char>(0) : code_for_character(*c);
        if (!code) {
          problems_.add({*path, lines[n].number, static_cast<unsigned>(column)},
                        c ? describe_code_point(*c) + " is no character of code page 437" : "not UTF-8");
          codes.clear();
          break;
        }
        codes.push_back(*code);
      }
      assets_.name_texts[n] = std::move(codes);
    }
  }

  SourceLocation origin_of(const roster::AssetProblem& problem) const {
    switch (problem.field) {
      case roster::AssetField::palette:
        return picture_at_;
      case roster::AssetField::glyph_table:
      case roster::AssetField::glyph_sheet:
        return box_at_[problem.index];
      case roster::AssetField::name_texts:
        return name_at_[problem.index];
    }
    return {toml_path_};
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
      "# that the names pass behind.\n"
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
      "# 21 rows); its width is also how far the pen moves. Codes 33..96, each once; small letters\n"
      "# show as capitals, any other code as a 10-pixel space.\n";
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
      "# UTF-8, twelve lines: the title line, then the eleven names, in the order they rise. Each\n"
      "# character is one code page 437 code; each text must fit the 320-pixel line.\n"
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
  files.push_back({"picture.png", encode_indexed_png(roster::kFrameWidth, roster::kFrameRows, assets.picture, palette)});
  // The sheet in whole rows; the last partial row is filled out with 0, which sheet_bytes leaves out again.
  std::vector<unsigned char> sheet(assets.glyph_sheet.begin(), assets.glyph_sheet.end());
  const std::size_t rows = (sheet.size() + roster::kFrameWidth - 1) / roster::kFrameWidth;
  sheet.resize(rows * roster::kFrameWidth, 0);
  files.push_back({"glyph_sheet.png", encode_indexed_png(roster::kFrameWidth, static_cast<unsigned>(rows), sheet, palette)});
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
