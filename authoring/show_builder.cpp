#include "authoring/show_builder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include <toml++/toml.h>

#include "authoring/end_screen.h"
#include "authoring/path_source.h"
#include "authoring/png_reader.h"
#include "authoring/problems.h"
#include "authoring/quantise.h"
#include "authoring/script_source.h"
#include "authoring/text_source.h"
#include "authoring/tile_orders.h"
#include "intro/image_file.h"
#include "io/output_file.h"

namespace authoring {
namespace {

namespace fs = std::filesystem;
using intro::u16;
using intro::u8;

// The image's banner: the tool, its version and the show's author, in printable ASCII padded
// with spaces to the field's 32 bytes.
constexpr std::string_view kBannerTool = "Retrace 1.0";
constexpr std::string_view kBannerAuthorPrefix = " by ";
constexpr std::size_t kBannerBytes = sizeof(intro::IntroImage::banner);
constexpr std::size_t kMaxAuthorLength = kBannerBytes - kBannerTool.size() - kBannerAuthorPrefix.size();  // 17

struct NamedValue {
  std::string_view name;
  unsigned value;
};
template <typename Effect>
constexpr NamedValue named(std::string_view name, Effect effect) {
  return {name, static_cast<unsigned>(effect)};
}
using intro::ExitEffect;
using intro::IntroEffect;
using intro::PreEffect;
constexpr NamedValue kPreEffects[] = {named("none", PreEffect::kNone), named("fade", PreEffect::kFade)};
constexpr NamedValue kIntroEffects[] = {named("instant", IntroEffect::kInstant), named("fade", IntroEffect::kFade),
                                        named("tiles", IntroEffect::kTiles), named("slide", IntroEffect::kSlide)};
constexpr NamedValue kExitEffects[] = {named("none", ExitEffect::kNone), named("fade", ExitEffect::kFade),
                                       named("tiles", ExitEffect::kTiles), named("slide", ExitEffect::kSlide)};

// Everything read from the sources, ready to be written into the blocks.
struct Show {
  std::string author;  // empty: the banner names the tool alone
  unsigned pre_effect = kPreEffects[0].value;  // none, instant, none
  unsigned intro_effect = kIntroEffects[0].value;
  unsigned exit_effect = kExitEffects[0].value;
  unsigned slide_in_step = 1, slide_out_step = 1;
  TileOrder tile_order_in = tile_order_rows(), tile_order_out = tile_order_rows();
  unsigned scroll_speed = 2, glyph_width = 0, glyph_height = 0;
  std::array<u16, intro::kMaxGlyphHeight> row_delta{};
  std::array<u16, 256> glyph_offset{};
  std::array<u8, 768> palette{};
  std::vector<u8> picture;
  bool picture_quantised = false;       // a truecolor or grey picture, its palette made by the tool
  std::optional<std::pair<unsigned, unsigned>> reserve;  // entries kept out of the quantised picture
  std::vector<u8> font;
  std::array<u8, 768> font_palette{};   // the font sheet's own PLTE, 6-bit
  ScriptBytes script;
  PathColumns path;
  TextScreen end_screen{};
  unsigned end_screen_size = 4000;
  std::vector<u8> exit_text;
};

class ShowReader {
 public:
  explicit ShowReader(std::string show_file) : show_file_(std::move(show_file)) {
    folder_ = fs::path(show_file_).parent_path();
    show_.row_delta[0] = 0;
    for (std::size_t r = 1; r < show_.row_delta.size(); ++r) show_.row_delta[r] = 320;
    for (int i = 0; i < 23; ++i) {
      show_.exit_text.push_back('\n');
      show_.exit_text.push_back('\r');
    }
  }

  BuildResult run() {
    BuildResult result;
    if (read_sources()) {
      auto blocks = assemble();
      for (const std::string& line : intro::check_image(*blocks)) {
        const bool no_restart = line.rfind("script: no restart", 0) == 0;
        problems_.add(origin_of(line), no_restart ? line + " (end the script's text with {restart})" : line);
      }
      if (problems_.empty()) {
        warn_of_hidden_colours();
        result.blocks = std::move(blocks);
      }
    }
    result.problems = problems_.lines();
    result.warnings = warnings_.lines();
    result.inputs = std::move(inputs_);
    result.source_files = std::move(source_files_);
    return result;
  }

 private:
  std::string show_file_;
  std::vector<std::string> source_files_;
  fs::path folder_;
  Problems problems_;
  io::InputsRead inputs_;
  Problems warnings_;
  SourceLocation picture_at_, font_at_, reserve_at_;
  Show show_;
  std::map<std::string, SourceLocation, std::less<>> field_origin_;

  SourceLocation whole_show() const { return {show_file_, 0, 0}; }
  SourceLocation at(const toml::source_region& region) const {
    return {show_file_, static_cast<unsigned>(region.begin.line), static_cast<unsigned>(region.begin.column)};
  }
  SourceLocation at(const toml::node& node) const { return at(node.source()); }

  // ---- show.toml ------------------------------------------------------------------------

  bool read_sources() {
    source_files_.push_back(show_file_);
    std::string text, error;
    if (!read_whole_file(show_file_, text, error, kMaxShowTomlBytes, &inputs_)) {
      problems_.add(whole_show(), "cannot read the show: " + error);
      return false;
    }
    toml::table root;
    try {
      root = toml::parse(text, show_file_);
    } catch (const toml::parse_error& e) {
      problems_.add(at(e.source()), "not valid TOML: " + std::string(e.description()));
      return false;
    }
    check_keys(root, "", {"author", "effects", "scroller", "picture", "font", "script", "end_screen", "path", "exit"});
    read_author(root);
    if (const auto* t = section(root, "effects", false)) read_effects(*t);
    const toml::table* scroller = section(root, "scroller", true);
    if (scroller) read_scroller(*scroller);
    if (const auto* t = section(root, "picture", true)) read_picture(*t);
    if (const auto* t = section(root, "font", true)) read_font(*t, scroller != nullptr);
    if (const auto* t = section(root, "script", true)) read_script(*t);
    const toml::table* end = section(root, "end_screen", false);
    if (end) {
      read_end_screen(*end);
    } else {
      show_.end_screen_size = 0;  // no end screen: the text screen stays as the mode change leaves it
    }
    if (const auto* t = section(root, "path", true)) read_path(*t);
    if (const auto* t = section(root, "exit", false)) read_exit(*t);
    return problems_.empty();
  }

  void check_keys(const toml::table& table, std::string_view name, std::initializer_list<std::string_view> allowed) {
    for (const auto& [key, value] : table) {
      if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end()) {
        std::string known;
        for (const auto& a : allowed) known += (known.empty() ? "" : ", ") + std::string(a);
        problems_.add(at(key.source()), "unknown key \"" + std::string(key.str()) + "\"" +
                                            (name.empty() ? std::string() : " in [" + std::string(name) + "]") +
                                            " (known: " + known + ")");
      }
    }
  }

  const toml::table* section(const toml::table& root, std::string_view name, bool required) {
    const toml::node* node = root.get(name);
    if (!node) {
      if (required) problems_.add(whole_show(), "the show needs a [" + std::string(name) + "] table");
      return nullptr;
    }
    if (!node->is_table()) {
      problems_.add(at(*node), "\"" + std::string(name) + "\" must be a table ([" + std::string(name) + "])");
      return nullptr;
    }
    return node->as_table();
  }

  std::string key_name(std::string_view section_name, std::string_view key) const {
    return section_name.empty() ? std::string(key) : std::string(section_name) + "." + std::string(key);
  }

  std::optional<long long> integer(const toml::table& table, std::string_view section_name, std::string_view key,
                                   long long low, long long high, std::string_view field = {}) {
    const toml::node* node = table.get(key);
    if (!node) return std::nullopt;
    if (!field.empty()) field_origin_[std::string(field)] = at(*node);
    const auto value = node->value<long long>();
    if (!node->is_integer() || !value) {
      problems_.add(at(*node), key_name(section_name, key) + " must be a whole number");
      return std::nullopt;
    }
    if (*value < low || *value > high) {
      problems_.add(at(*node), key_name(section_name, key) + " must be " + std::to_string(low) + ".." +
                                   std::to_string(high) + ", is " + std::to_string(*value));
      return std::nullopt;
    }
    return value;
  }

  const toml::node* string_node(const toml::table& table, std::string_view section_name, std::string_view key) {
    const toml::node* node = table.get(key);
    if (node && !node->is_string()) {
      problems_.add(at(*node), key_name(section_name, key) + " must be a string");
      return nullptr;
    }
    return node;
  }

  // The source file a section names, relative to the show's folder.
  std::optional<std::string> file_of(const toml::table& table, std::string_view section_name, SourceLocation& where,
                                     bool required = true) {
    const toml::node* node = string_node(table, section_name, "file");
    where = node ? at(*node) : at(table);
    if (!node) {
      if (required && table.get("file") == nullptr) {
        problems_.add(at(table), "[" + std::string(section_name) + "] needs file = \"...\"");
      }
      return std::nullopt;
    }
    const fs::path name = fs::path(*node->value<std::string>());
    std::string path = (name.is_absolute() ? name : folder_ / name).string();
    source_files_.push_back(path);
    return path;
  }

  bool read_file(const std::string& path, const SourceLocation& where, std::string& bytes,
                 std::size_t max_bytes = kMaxTextSourceBytes) {
    std::string error;
    if (read_whole_file(path, bytes, error, max_bytes, &inputs_)) return true;
    problems_.add(where, "cannot read " + path + ": " + error);
    return false;
  }

  void read_author(const toml::table& root) {
    const toml::node* node = string_node(root, "", "author");
    if (!node) return;
    const std::string author = *node->value<std::string>();
    const bool printable = std::all_of(author.begin(), author.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (!printable || author.size() > kMaxAuthorLength) {
      problems_.add(at(*node), "author must be printable ASCII of at most " + std::to_string(kMaxAuthorLength) +
                                   " characters (the banner \"" + std::string(kBannerTool) + " by ...\" holds " +
                                   std::to_string(kBannerBytes) + "), is " +
                                   (printable ? std::to_string(author.size()) + " characters" : "not ASCII"));
      return;
    }
    show_.author = author;
  }

  std::optional<unsigned> effect(const toml::table& t, std::string_view key, std::string_view field,
                                 std::span<const NamedValue> names) {
    const toml::node* node = t.get(key);
    if (!node) return std::nullopt;
    if (node->is_string()) {
      field_origin_[std::string(field)] = at(*node);
      const std::string name = *node->value<std::string>();
      std::string known;
      for (const NamedValue& n : names) {
        if (n.name == name) return n.value;
        known += (known.empty() ? "" : ", ") + std::string(n.name);
      }
      problems_.add(at(*node), "effects." + std::string(key) + " \"" + name + "\" is not an effect (" + known +
                                   ", or its number)");
      return std::nullopt;
    }
    // Numbers are taken as written; the image check names any that selects no effect.
    const auto value = integer(t, "effects", key, 0, 255, field);
    return value ? std::optional<unsigned>(static_cast<unsigned>(*value)) : std::nullopt;
  }

  std::optional<TileOrder> tile_order(const toml::table& t, std::string_view key) {
    const toml::node* node = t.get(key);
    if (!node) return std::nullopt;
    field_origin_[std::string(key)] = at(*node);
    if (node->is_string()) {
      const std::string name = *node->value<std::string>();
      if (auto order = tile_order_named(name)) return order;
      problems_.add(at(*node), "effects." + std::string(key) + " \"" + name +
                                   "\" is no tile order (rows, columns, spiral, random:SEED, or an array of 160 "
                                   "tile codes)");
      return std::nullopt;
    }
    const toml::array* list = node->as_array();
    if (!list || list->size() != 160) {
      problems_.add(at(*node), "effects." + std::string(key) + " must be a tile order name or an array of 160 tile " +
                                   "codes" + (list ? ", has " + std::to_string(list->size()) : std::string()));
      return std::nullopt;
    }
    TileOrder order{};
    bool good = true;
    for (std::size_t i = 0; i < 160; ++i) {
      const toml::node& entry = (*list)[i];
      const auto value = entry.value<long long>();
      if (!entry.is_integer() || !value || *value < 0 || *value > 159) {
        problems_.add(at(entry), "effects." + std::string(key) + " entry " + std::to_string(i) +
                                     " must be a tile code 0..159 (row x 16 + column)");
        good = false;
        continue;
      }
      order[i] = static_cast<u8>(*value);
    }
    return good ? std::optional<TileOrder>(order) : std::nullopt;
  }

  void read_effects(const toml::table& t) {
    check_keys(t, "effects", {"pre", "intro", "exit", "slide_in_step", "slide_out_step", "tile_order_in", "tile_order_out"});
    if (auto v = effect(t, "pre", "pre_effect", kPreEffects)) show_.pre_effect = *v;
    if (auto v = effect(t, "intro", "intro_effect", kIntroEffects)) show_.intro_effect = *v;
    if (auto v = effect(t, "exit", "exit_effect", kExitEffects)) show_.exit_effect = *v;
    if (auto v = integer(t, "effects", "slide_in_step", 0, 65535, "slide_in_step")) show_.slide_in_step = static_cast<unsigned>(*v);
    if (auto v = integer(t, "effects", "slide_out_step", 0, 65535, "slide_out_step")) show_.slide_out_step = static_cast<unsigned>(*v);
    if (auto v = tile_order(t, "tile_order_in")) show_.tile_order_in = *v;
    if (auto v = tile_order(t, "tile_order_out")) show_.tile_order_out = *v;
  }

  void read_scroller(const toml::table& t) {
    check_keys(t, "scroller", {"speed", "glyph_width", "glyph_height", "row_delta"});
    field_origin_["scroll_buffer"] = at(t);
    if (auto v = integer(t, "scroller", "speed", 0, 65535, "scroll_speed")) show_.scroll_speed = static_cast<unsigned>(*v);
    for (const auto& [key, field, target] : {std::tuple{"glyph_width", "glyph_width", &show_.glyph_width},
                                             std::tuple{"glyph_height", "glyph_height", &show_.glyph_height}}) {
      if (!t.get(key)) {
        problems_.add(at(t), "[scroller] needs " + std::string(key) + " (the size of every glyph in the font sheet)");
      } else if (auto v = integer(t, "scroller", key, 0, 65535, field)) {
        *target = static_cast<unsigned>(*v);
      }
    }
    if (const toml::node* node = t.get("row_delta")) {
      const toml::array* list = node->as_array();
      if (!list || list->empty() || list->size() > intro::kMaxGlyphHeight) {
        problems_.add(at(*node), "scroller.row_delta must be an array of 1..50 screen offset steps");
        return;
      }
      if (list->size() < show_.glyph_height) {
        problems_.add(at(*node), "scroller.row_delta has " + std::to_string(list->size()) +
                                     " entries; glyph_height " + std::to_string(show_.glyph_height) +
                                     " needs one per strip row");
      }
      for (std::size_t i = 0; i < list->size(); ++i) {
        const toml::node& entry = (*list)[i];
        const auto value = entry.value<long long>();
        if (!entry.is_integer() || !value || *value < 0 || *value > 65535) {
          problems_.add(at(entry), "scroller.row_delta entry " + std::to_string(i) + " must be 0..65535");
          continue;
        }
        show_.row_delta[i] = static_cast<u16>(*value);
      }
    }
  }

  void read_picture(const toml::table& t) {
    check_keys(t, "picture", {"file", "reserve"});
    SourceLocation where;
    const auto path = file_of(t, "picture", where);
    picture_at_ = where;
    read_reserve(t);
    if (!path) return;
    field_origin_["picture palette"] = where;
    std::string error;
    const auto png = read_png(*path, error, &inputs_);
    if (!png) {
      problems_.add(where, "cannot read the picture " + *path + ": " + error);
      return;
    }
    if (png->width != 320 || png->height != 200) {
      problems_.add(where, *path + ": the picture must be 320 x 200 pixels, is " + std::to_string(png->width) + " x " +
                                       std::to_string(png->height));
      return;
    }
    if (png->indexed) {
      if (show_.reserve) {
        problems_.add(reserve_at_, "picture.reserve is for a picture the tool quantises; " + *path +
                                       " is indexed, and its own palette is used as it is");
      }
      show_.picture = png->indices;
      for (std::size_t i = 0; i < 768; ++i) show_.palette[i] = static_cast<u8>(png->palette[i] >> 2);
    } else {
      const auto free = show_.reserve ? free_entries_without(show_.reserve->first, show_.reserve->second)
                                      : all_free_entries();
      QuantisedPicture q = quantise_picture(png->rgb, png->width, png->height, free);
      show_.picture = std::move(q.pixels);
      show_.palette = q.palette;
      show_.picture_quantised = true;
    }
  }

  // [picture] reserve = [FIRST, LAST]: entries the quantised picture leaves alone, for the
  // font and the palette slots; they take their colours from the font sheet's own palette.
  void read_reserve(const toml::table& t) {
    const toml::node* node = t.get("reserve");
    if (!node) return;
    reserve_at_ = at(*node);
    const toml::array* range = node->as_array();
    long long first = -1, last = -1;
    if (range && range->size() == 2 && (*range)[0].is_integer() && (*range)[1].is_integer()) {
      first = (*range)[0].value_or(-1LL);
      last = (*range)[1].value_or(-1LL);
    }
    if (first < 1 || last > 254 || first > last || last - first > 251) {
      problems_.add(reserve_at_, "picture.reserve must be [FIRST, LAST] with 1 <= FIRST <= LAST <= 254, leaving at "
                                 "least two entries for the picture");
      return;
    }
    show_.reserve = std::pair<unsigned, unsigned>(static_cast<unsigned>(first), static_cast<unsigned>(last));
  }

  void read_font(const toml::table& t, bool sizes_known) {
    check_keys(t, "font", {"file", "small_letters", "glyphs"});
    SourceLocation where;
    const auto path = file_of(t, "font", where);
    font_at_ = where;
    if (path) {
      std::string error;
      const auto png = read_png(*path, error, &inputs_);
      if (!png) {
        problems_.add(where, "cannot read the font sheet " + *path + ": " + error);
      } else if (!png->indexed) {
        problems_.add(where, *path + ": the font sheet must be an indexed (palette) PNG: its pixel values are taken "
                                     "as entries of the picture's palette");
      } else if (png->width != 320 || png->height < 1 || png->height > 200) {
        problems_.add(where, *path + ": the font sheet must be 320 pixels wide and at most 200 high, is " +
                                         std::to_string(png->width) + " x " + std::to_string(png->height));
      } else {
        show_.font = png->indices;
        for (std::size_t i = 0; i < 768; ++i) show_.font_palette[i] = static_cast<u8>(png->palette[i] >> 2);
      }
    }
    bool small_as_capitals = true;
    if (const toml::node* node = string_node(t, "font", "small_letters")) {
      const std::string mode = *node->value<std::string>();
      if (mode == "own") {
        small_as_capitals = false;
      } else if (mode != "capitals") {
        problems_.add(at(*node), "font.small_letters must be \"capitals\" (a..z show A..Z) or \"own\" (a..z as "
                                 "listed, else the sheet's top-left glyph)");
      }
    }
    const toml::node* glyphs_node = t.get("glyphs");
    if (!glyphs_node) {
      problems_.add(at(t), "[font] needs a [font.glyphs] table: character = [x, y] of each glyph's top-left pixel");
      return;
    }
    const toml::table* glyphs = glyphs_node->as_table();
    if (!glyphs) {
      problems_.add(at(*glyphs_node), "font.glyphs must be a table of character = [x, y]");
      return;
    }
    std::set<unsigned> listed;
    for (const auto& [key, value] : *glyphs) {
      const std::string_view name = key.str();
      std::optional<unsigned> byte;
      if (name.size() == 1 && static_cast<unsigned char>(name[0]) >= 0x20 && static_cast<unsigned char>(name[0]) < 0x7F) {
        byte = static_cast<unsigned char>(name[0]);
      } else if (name.size() > 2 && name.substr(0, 2) == "0x") {
        if (const auto v = parse_number(name); v && *v <= 255) byte = static_cast<unsigned>(*v);
      }
      if (!byte) {
        problems_.add(at(key.source()), "font.glyphs key \"" + std::string(name) +
                                            "\" must be one ASCII character or a byte value 0xNN");
        continue;
      }
      const toml::array* xy = value.as_array();
      long long x = -1, y = -1;
      if (xy && xy->size() == 2 && (*xy)[0].is_integer() && (*xy)[1].is_integer()) {
        x = (*xy)[0].value_or(-1LL);
        y = (*xy)[1].value_or(-1LL);
      }
      if (x < 0 || x > 319 || y < 0 || y > 199) {
        problems_.add(at(value), "glyph \"" + std::string(name) + "\" must be [x, y] with x 0..319 and y 0..199");
        continue;
      }
      const unsigned offset = static_cast<unsigned>(y * 320 + x);
      if (sizes_known && show_.glyph_height >= 1 && show_.glyph_height <= intro::kMaxGlyphHeight &&
          offset + (show_.glyph_height - 1) * 320 + show_.glyph_width > 64000) {
        problems_.add(at(value), "glyph \"" + std::string(name) + "\" at (" + std::to_string(x) + ", " +
                                     std::to_string(y) + ") runs past the end of the 320 x 200 font sheet");
        continue;
      }
      show_.glyph_offset[*byte] = static_cast<u16>(offset);
      listed.insert(*byte);
    }
    if (small_as_capitals) {
      for (unsigned c = 'a'; c <= 'z'; ++c) {
        if (!listed.count(c)) show_.glyph_offset[c] = show_.glyph_offset[c - 'a' + 'A'];
      }
    }
  }

  void read_script(const toml::table& t) {
    check_keys(t, "script", {"file"});
    SourceLocation where;
    const auto path = file_of(t, "script", where);
    std::string text;
    if (!path || !read_file(*path, where, text)) return;
    show_.script = parse_script(text, *path, problems_);
    if (show_.script.bytes.size() > intro::kScriptBytes) {
      problems_.add(show_.script.origins[intro::kScriptBytes],
                    "the script passes its 4000 bytes here (" + std::to_string(show_.script.bytes.size()) +
                        " bytes in all)");
    }
  }

  void read_end_screen(const toml::table& t) {
    check_keys(t, "end_screen", {"file", "format", "size"});
    SourceLocation where;
    const auto path = file_of(t, "end_screen", where);
    field_origin_["end_screen_size"] = where;
    if (auto v = integer(t, "end_screen", "size", 0, 4000, "end_screen_size")) show_.end_screen_size = static_cast<unsigned>(*v);
    if (!path) return;
    std::string format;
    if (const toml::node* node = string_node(t, "end_screen", "format")) {
      format = *node->value<std::string>();
      if (format != "bin" && format != "text") {
        problems_.add(at(*node), "end_screen.format must be \"bin\" or \"text\"");
        return;
      }
    } else {
      std::string extension = fs::path(*path).extension().string();
      std::transform(extension.begin(), extension.end(), extension.begin(),
                     [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
      if (extension == ".bin") {
        format = "bin";
      } else if (extension == ".txt") {
        format = "text";
      } else {
        problems_.add(where, "cannot tell the end screen's form from \"" + extension +
                                 "\": name it .bin or .txt, or set format = \"bin\" or \"text\"");
        return;
      }
    }
    std::string bytes;
    if (!read_file(*path, where, bytes, format == "bin" ? kMaxEndScreenBinBytes : kMaxTextSourceBytes)) return;
    const auto screen = format == "bin" ? read_end_screen_bin(bytes, *path, where, problems_)
                                        : parse_end_screen_text(bytes, *path, problems_);
    if (screen) show_.end_screen = *screen;
  }

  void read_path(const toml::table& t) {
    check_keys(t, "path", {"file"});
    SourceLocation where;
    const auto path = file_of(t, "path", where);
    field_origin_["path_length"] = where;
    std::string text;
    if (!path || !read_file(*path, where, text)) return;
    show_.path = parse_path(text, *path, problems_);
  }

  void read_exit(const toml::table& t) {
    check_keys(t, "exit", {"text"});
    const toml::node* node = string_node(t, "exit", "text");
    if (!node) return;
    field_origin_["exit_text"] = at(*node);
    const std::string text = *node->value<std::string>();
    if (!std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      problems_.add(at(*node), "exit.text must be ASCII");
      return;
    }
    const bool has_dollar = text.find('$') != std::string::npos;
    if (text.size() > (has_dollar ? 50u : 49u)) {
      problems_.add(at(*node), "exit.text is " + std::to_string(text.size()) +
                                   " bytes; with the \"$\" that ends it the field holds 50");
      return;
    }
    show_.exit_text.assign(text.begin(), text.end());
  }

  // ---- the image ------------------------------------------------------------------------

  std::unique_ptr<intro::IntroBlocks> assemble() const {
    auto blocks = std::make_unique<intro::IntroBlocks>();
    intro::IntroImage& im = blocks->fields();
    intro::set_start_state(im);
    std::string banner(kBannerTool);
    if (!show_.author.empty()) banner += std::string(kBannerAuthorPrefix) + show_.author;
    banner.resize(kBannerBytes, ' ');
    std::memcpy(im.banner, banner.data(), kBannerBytes);
    std::fill(std::begin(im.exit_text), std::end(im.exit_text), u8{'$'});
    std::copy(show_.exit_text.begin(), show_.exit_text.end(), im.exit_text);
    std::copy(show_.tile_order_in.begin(), show_.tile_order_in.end(), im.tile_order_in);
    std::copy(show_.tile_order_out.begin(), show_.tile_order_out.end(), im.tile_order_out);
    im.pre_effect = static_cast<u8>(show_.pre_effect);
    im.intro_effect = static_cast<u8>(show_.intro_effect);
    im.exit_effect = static_cast<u8>(show_.exit_effect);
    im.slide_in_step.set(static_cast<u16>(show_.slide_in_step));
    im.slide_out_step.set(static_cast<u16>(show_.slide_out_step));
    im.glyph_height.set(static_cast<u16>(show_.glyph_height));
    im.glyph_width.set(static_cast<u16>(show_.glyph_width));
    for (std::size_t v = 0; v < 256; ++v) im.glyph_offset[v].set(show_.glyph_offset[v]);
    im.scroll_speed.set(static_cast<u16>(show_.scroll_speed));
    std::copy(show_.script.bytes.begin(), show_.script.bytes.end(), im.script);
    im.end_screen_size.set(static_cast<u16>(show_.end_screen_size));
    std::copy(show_.end_screen.begin(), show_.end_screen.end(), im.end_screen);
    for (std::size_t r = 0; r < intro::kMaxGlyphHeight; ++r) im.row_delta[r].set(show_.row_delta[r]);
    im.path_length.set(static_cast<u16>(show_.path.offsets.size()));
    for (std::size_t c = 0; c < show_.path.offsets.size(); ++c) im.path[c].set(show_.path.offsets[c]);
    std::copy(show_.font.begin(), show_.font.end(), blocks->font.data());
    intro::PictureBlock& picture = blocks->picture_block();
    std::copy(show_.palette.begin(), show_.palette.end(), picture.palette);
    if (show_.reserve) {
      for (unsigned e = show_.reserve->first; e <= show_.reserve->second; ++e) {
        std::copy_n(&show_.font_palette[e * 3u], 3, &picture.palette[e * 3u]);
      }
    }
    std::copy(show_.picture.begin(), show_.picture.end(), picture.pixels);
    return blocks;
  }

  // The "invisible scroll text": a quantised picture fills its entries with its own colours,
  // so a font drawn in some of them, or a slot or copy over them, shows in colours the
  // author never chose, often the picture's own around the text.
  void warn_of_hidden_colours() {
    if (!show_.picture_quantised) return;
    std::array<bool, 256> used_by_picture{};
    for (const u8 p : show_.picture) used_by_picture[p] = true;
    const auto& script = show_.script.bytes;
    std::array<bool, 256> ink{};
    for (std::size_t i = 0; i < script.size(); ++i) {
      const u8 b = script[i];
      if (b == intro::kCommandRestart) break;
      if (intro::is_command_byte(b)) {
        const auto operands = static_cast<std::size_t>(intro::operand_count(b));
        if ((b == intro::kCommandCyclePush || b == intro::kCommandPaletteCopy) && i + 3 < script.size()) {
          const unsigned first = script[i + 1], end = script[i + 2];
          const unsigned target = b == intro::kCommandPaletteCopy ? script[i + 3] : first;
          const auto shared = shared_entries(used_by_picture, target, target + (end > first ? end - first : 0));
          if (!shared.empty()) {
            warnings_.add(show_.script.origins[i],
                          std::string("warning: ") + (b == intro::kCommandCyclePush ? "this slot rotates" : "this copy writes") +
                              " entries " + shared + " that the quantised picture uses for its own colours" +
                              reserve_hint());
          }
        }
        i += operands;
        continue;
      }
      const unsigned offset = show_.glyph_offset[b];
      for (unsigned r = 0; r < show_.glyph_height; ++r) {
        for (unsigned x = 0; x < show_.glyph_width; ++x) {
          const unsigned at = offset + r * 320 + x;
          if (at < show_.font.size()) ink[show_.font[at]] = true;
        }
      }
    }
    std::array<bool, 256> hidden{};
    for (unsigned c = 1; c < 255; ++c) hidden[c] = ink[c] && used_by_picture[c];
    if (const auto shared = shared_entries(hidden, 0, 256); !shared.empty()) {
      warnings_.add(font_at_, "warning: the scroll text draws with entries " + shared +
                                  " that the quantised picture also uses for its own colours, so it may not show" +
                                  " against it; draw the glyphs in entries 0 and 255" + reserve_hint(true));
    }
  }

  std::string reserve_hint(bool for_font = false) const {
    if (show_.reserve) return "";
    return std::string(for_font ? ", or " : "; ") + "keep entries out of the picture with [picture] reserve = [FIRST, LAST]" +
           (for_font ? " and draw them there" : "");
  }

  // "17..20, 31" for the entries first..end-1 that are set in `entries`; empty when none is.
  static std::string shared_entries(const std::array<bool, 256>& entries, unsigned first, unsigned end) {
    std::string list;
    end = std::min(end, 256u);
    for (unsigned e = first; e < end; ++e) {
      if (!entries[e]) continue;
      unsigned last = e;
      while (last + 1 < end && entries[last + 1]) ++last;
      list += (list.empty() ? "" : ", ") + std::to_string(e) + (last > e ? ".." + std::to_string(last) : "");
      e = last;
    }
    return list;
  }

  // Where in the sources a broken limit of the image comes from.
  SourceLocation origin_of(const std::string& line) const {
    const std::string field = line.substr(0, line.find(':'));
    const auto number_after = [&](std::string_view marker) -> std::optional<std::size_t> {
      const auto at_marker = line.find(marker);
      if (at_marker == std::string::npos) return std::nullopt;
      std::size_t i = at_marker + marker.size();
      std::size_t value = 0;
      bool any = false;
      while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        value = value * 10 + static_cast<std::size_t>(line[i++] - '0');
        any = true;
      }
      return any ? std::optional<std::size_t>(value) : std::nullopt;
    };
    const ScriptBytes& script = show_.script;
    if (field == "script" || field == "glyph_offset") {
      const auto byte = number_after(field == "script" ? "byte " : "script byte ");
      if (byte && *byte < script.origins.size()) return script.origins[*byte];
      if (byte) return script.end;
      // Problems of a whole pass point at the restart that ends it.
      for (std::size_t i = 0; i < script.bytes.size(); ++i) {
        if (script.bytes[i] == intro::kCommandRestart) return script.origins[i];
        i += static_cast<std::size_t>(intro::operand_count(script.bytes[i]));
      }
      return script.end;
    }
    if (field == "path") {
      if (const auto column = number_after("column "); column && *column < show_.path.origins.size()) {
        return show_.path.origins[*column];
      }
    }
    if (const auto found = field_origin_.find(field); found != field_origin_.end()) return found->second;
    return whole_show();
  }
};

}  // namespace

BuildResult build_show(const std::string& show_toml_path) {
  // A show's folder stands for the show.toml inside it.
  std::error_code ignored;
  if (fs::is_directory(show_toml_path, ignored)) return ShowReader((fs::path(show_toml_path) / "show.toml").string()).run();
  return ShowReader(show_toml_path).run();
}

bool build_show_file(const std::string& show_toml_path, const std::string& output_path, std::vector<std::string>& problems) {
  BuildResult result = build_show(show_toml_path);
  problems = std::move(result.problems);
  problems.insert(problems.end(), result.warnings.begin(), result.warnings.end());
  if (!result.blocks) return false;
  const std::vector<u8> bytes = intro::bytes_from_blocks(*result.blocks);
  const std::string_view image(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const std::string error = io::write_whole_file(output_path, image, &result.inputs); !error.empty()) {
    problems.push_back(io::format_problem({output_path}, "cannot write: " + error));
    return false;
  }
  return true;
}

}  // namespace authoring
