// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of show.toml's sections, one each, and the show they fill in.
//
// Settings written in show.toml itself: the author, [effects], [scroller], [exit]
// (show_settings.cpp). Sections that name a source file of their own: [picture], [font],
// [script], [end_screen], [path] (show_files.cpp); each hands that file to its format's
// reader (png_reader, script_source, end_screen, path_source).
#pragma once

#include <array>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "authoring/end_screen.h"
#include "authoring/path_source.h"
#include "authoring/script_source.h"
#include "authoring/show_toml.h"
#include "authoring/tile_orders.h"
#include "intro/image.h"
#include "io/version.h"

namespace authoring {

// Everything read from the sources, ready to be written into the blocks. Defaults are what a
// show gets for a setting it leaves out.
struct Show {
  Show();

  std::string author;  // empty: the banner names the tool alone
  unsigned pre_effect, intro_effect, exit_effect;  // none, instant, none
  unsigned slide_in_step = 1, slide_out_step = 1;
  TileOrder tile_order_in = tile_order_rows(), tile_order_out = tile_order_rows();
  unsigned scroll_speed = 2, glyph_width = 0, glyph_height = 0;
  std::array<intro::u16, intro::kMaxGlyphHeight> row_delta{};  // 0, then one screen row down each
  std::array<intro::u16, 256> glyph_offset{};
  std::array<intro::u8, 768> palette{};
  std::vector<intro::u8> picture;
  bool picture_quantised = false;  // a truecolor or grey picture, its palette made by the tool
  std::vector<intro::u8> truecolor_rgb;  // that picture, 8-bit RGB, until quantise_picture_around_show
  std::optional<std::pair<unsigned, unsigned>> reserve;  // entries kept out of the quantised picture
  // The entries the quantised picture kept out of, for the font and the script's palette
  // commands; they take the font sheet's own colours.
  std::array<bool, 256> kept_from_picture{};
  std::vector<intro::u8> font;
  std::array<intro::u8, 768> font_palette{};  // the font sheet's own PLTE, 6-bit
  ScriptBytes script;
  PathColumns path;
  TextScreen end_screen{};
  unsigned end_screen_size = hw::kTextScreenBytes;
  std::vector<intro::u8> exit_text;  // 23 line breaks, so the prompt lands below the screen
};

// Settings in show.toml.
void read_author(ShowToml& toml, const toml::table& root, Show& show);
void read_effects(ShowToml& toml, const toml::table& section, Show& show);
void read_scroller(ShowToml& toml, const toml::table& section, Show& show);
void read_exit(ShowToml& toml, const toml::table& section, Show& show);

// Sections that name a source file. The font reader checks each glyph against the glyph
// size only when [scroller] was read (`sizes_known`).
void read_picture(ShowToml& toml, const toml::table& section, Show& show);
void read_font(ShowToml& toml, const toml::table& section, bool sizes_known, Show& show);
void read_script_section(ShowToml& toml, const toml::table& section, Show& show);
void read_end_screen(ShowToml& toml, const toml::table& section, Show& show);
void read_path_section(ShowToml& toml, const toml::table& section, Show& show);

// Once the font and the script are read: a truecolor picture is quantised into the entries
// that neither the glyphs' pixels, nor the script's {push} and {copy} ranges, nor
// picture.reserve use, so that each of those keeps the colour the font sheet gives it.
void quantise_picture_around_show(ShowToml& toml, Show& show);

// The banner: the tool, its version and the show's author, in printable ASCII padded with
// spaces to the field's 32 bytes.
inline constexpr std::string_view kBannerTool = "Retrace " RETRACE_VERSION;
inline constexpr std::string_view kBannerAuthorPrefix = " by ";
inline constexpr std::size_t kBannerBytes = sizeof(intro::IntroImage::banner);
inline constexpr std::size_t kMaxAuthorLength = kBannerBytes - kBannerTool.size() - kBannerAuthorPrefix.size();  // 17

}  // namespace authoring
