// SPDX-License-Identifier: GPL-3.0-or-later
// The settings that show.toml holds itself: the author, [effects], [scroller] and [exit].
#include <algorithm>
#include <span>
#include <tuple>

#include "authoring/show_sections.h"
#include "hw/vga/geometry.h"

namespace authoring {
namespace {

using intro::u16;
using intro::u8;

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

// An effect by name or by number; numbers are taken as written, and the image check names
// any that selects no effect.
std::optional<unsigned> effect(ShowToml& toml, const toml::table& t, std::string_view key, std::string_view field,
                               std::span<const NamedValue> names) {
  const toml::node* node = t.get(key);
  if (!node) return std::nullopt;
  if (!node->is_string()) {
    const auto value = toml.integer(t, "effects", key, 0, 255, field);
    return value ? std::optional<unsigned>(static_cast<unsigned>(*value)) : std::nullopt;
  }
  toml.note_field(field, toml.at(*node));
  const std::string name = *node->value<std::string>();
  std::string known;
  for (const NamedValue& n : names) {
    if (n.name == name) return n.value;
    known += (known.empty() ? "" : ", ") + std::string(n.name);
  }
  toml.add(toml.at(*node), "effects." + std::string(key) + " \"" + name + "\" is not an effect (" + known +
                               ", or its number)");
  return std::nullopt;
}

// A tile order by name, or as an array of 160 tile codes.
std::optional<TileOrder> tile_order(ShowToml& toml, const toml::table& t, std::string_view key) {
  const toml::node* node = t.get(key);
  if (!node) return std::nullopt;
  toml.note_field(key, toml.at(*node));
  if (node->is_string()) {
    const std::string name = *node->value<std::string>();
    if (auto order = tile_order_named(name)) return order;
    toml.add(toml.at(*node), "effects." + std::string(key) + " \"" + name +
                                 "\" is no tile order (rows, columns, spiral, random:SEED, or an array of 160 "
                                 "tile codes)");
    return std::nullopt;
  }
  const toml::array* list = node->as_array();
  if (!list || list->size() != 160) {
    toml.add(toml.at(*node), "effects." + std::string(key) + " must be a tile order name or an array of 160 tile " +
                                 "codes" + (list ? ", has " + std::to_string(list->size()) : std::string()));
    return std::nullopt;
  }
  TileOrder order{};
  bool good = true;
  for (std::size_t i = 0; i < 160; ++i) {
    const toml::node& entry = (*list)[i];
    const auto value = entry.value<long long>();
    if (!entry.is_integer() || !value || *value < 0 || *value > 159) {
      toml.add(toml.at(entry), "effects." + std::string(key) + " entry " + std::to_string(i) +
                                   " must be a tile code 0..159 (row x 16 + column)");
      good = false;
      continue;
    }
    order[i] = static_cast<u8>(*value);
  }
  return good ? std::optional<TileOrder>(order) : std::nullopt;
}

void read_row_delta(ShowToml& toml, const toml::node& node, Show& show) {
  const toml::array* list = node.as_array();
  if (!list || list->empty() || list->size() > intro::kMaxGlyphHeight) {
    toml.add(toml.at(node), "scroller.row_delta must be an array of 1..50 screen offset steps");
    return;
  }
  if (list->size() < show.glyph_height) {
    toml.add(toml.at(node), "scroller.row_delta has " + std::to_string(list->size()) + " entries; glyph_height " +
                                std::to_string(show.glyph_height) + " needs one per strip row");
  }
  for (std::size_t i = 0; i < list->size(); ++i) {
    const toml::node& entry = (*list)[i];
    const auto value = entry.value<long long>();
    if (!entry.is_integer() || !value || *value < 0 || *value > 65535) {
      toml.add(toml.at(entry), "scroller.row_delta entry " + std::to_string(i) + " must be 0..65535");
      continue;
    }
    show.row_delta[i] = static_cast<u16>(*value);
  }
}

}  // namespace

Show::Show()
    : pre_effect(kPreEffects[0].value), intro_effect(kIntroEffects[0].value), exit_effect(kExitEffects[0].value) {
  row_delta[0] = 0;
  for (std::size_t r = 1; r < row_delta.size(); ++r) row_delta[r] = hw::kGraphicsImageWidth;
  for (int i = 0; i < 23; ++i) {
    exit_text.push_back('\n');
    exit_text.push_back('\r');
  }
}

void read_author(ShowToml& toml, const toml::table& root, Show& show) {
  const toml::node* node = toml.string_node(root, "", "author");
  if (!node) return;
  const std::string author = *node->value<std::string>();
  const bool printable = std::all_of(author.begin(), author.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (!printable || author.size() > kMaxAuthorLength) {
    toml.add(toml.at(*node), "author must be printable ASCII of at most " + std::to_string(kMaxAuthorLength) +
                                 " characters (the banner \"" + std::string(kBannerTool) + " by ...\" holds " +
                                 std::to_string(kBannerBytes) + "), is " +
                                 (printable ? std::to_string(author.size()) + " characters" : "not ASCII"));
    return;
  }
  show.author = author;
}

void read_effects(ShowToml& toml, const toml::table& t, Show& show) {
  toml.check_keys(t, "effects", {"pre", "intro", "exit", "slide_in_step", "slide_out_step", "tile_order_in", "tile_order_out"});
  if (auto v = effect(toml, t, "pre", "pre_effect", kPreEffects)) show.pre_effect = *v;
  if (auto v = effect(toml, t, "intro", "intro_effect", kIntroEffects)) show.intro_effect = *v;
  if (auto v = effect(toml, t, "exit", "exit_effect", kExitEffects)) show.exit_effect = *v;
  for (const auto& [key, target] : {std::pair{"slide_in_step", &show.slide_in_step},
                                    std::pair{"slide_out_step", &show.slide_out_step}}) {
    if (auto v = toml.integer(t, "effects", key, 0, 65535, key)) *target = static_cast<unsigned>(*v);
  }
  if (auto v = tile_order(toml, t, "tile_order_in")) show.tile_order_in = *v;
  if (auto v = tile_order(toml, t, "tile_order_out")) show.tile_order_out = *v;
}

void read_scroller(ShowToml& toml, const toml::table& t, Show& show) {
  toml.check_keys(t, "scroller", {"speed", "glyph_width", "glyph_height", "row_delta"});
  toml.note_field("scroll_buffer", toml.at(t));
  if (auto v = toml.integer(t, "scroller", "speed", 0, 65535, "scroll_speed")) show.scroll_speed = static_cast<unsigned>(*v);
  for (const auto& [key, target] : {std::pair{"glyph_width", &show.glyph_width},
                                    std::pair{"glyph_height", &show.glyph_height}}) {
    if (!t.get(key)) {
      toml.add(toml.at(t), "[scroller] needs " + std::string(key) + " (the size of every glyph in the font sheet)");
    } else if (auto v = toml.integer(t, "scroller", key, 0, 65535, key)) {
      *target = static_cast<unsigned>(*v);
    }
  }
  if (const toml::node* node = t.get("row_delta")) read_row_delta(toml, *node, show);
}

void read_exit(ShowToml& toml, const toml::table& t, Show& show) {
  toml.check_keys(t, "exit", {"text"});
  const toml::node* node = toml.string_node(t, "exit", "text");
  if (!node) return;
  toml.note_field("exit_text", toml.at(*node));
  const std::string text = *node->value<std::string>();
  if (!std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    toml.add(toml.at(*node), "exit.text must be ASCII");
    return;
  }
  const bool has_dollar = text.find('$') != std::string::npos;
  if (text.size() > (has_dollar ? 50u : 49u)) {
    toml.add(toml.at(*node), "exit.text is " + std::to_string(text.size()) +
                                 " bytes; with the \"$\" that ends it the field holds 50");
    return;
  }
  show.exit_text.assign(text.begin(), text.end());
}

}  // namespace authoring
