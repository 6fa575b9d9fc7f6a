// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/show_builder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <optional>

#include "authoring/problems.h"
#include "authoring/show_sections.h"
#include "authoring/show_toml.h"
#include "intro/image_file.h"
#include "io/output_file.h"

namespace authoring {
namespace {

namespace fs = std::filesystem;
using intro::u16;
using intro::u8;

// Reads show.toml and hands each section to its reader, in the order the sections depend on
// one another: the font's glyphs are checked against the scroller's glyph size.
bool read_show(ShowToml& toml, Show& show) {
  std::string text, error;
  if (!read_whole_file(toml.file(), text, error, kMaxShowTomlBytes, &toml.inputs())) {
    toml.add(toml.whole_show(), "cannot read the show: " + error);
    return false;
  }
  toml::table root;
  try {
    root = toml::parse(text, toml.file());
  } catch (const toml::parse_error& e) {
    toml.add(toml.at(e.source()), "not valid TOML: " + std::string(e.description()));
    return false;
  }
  toml.check_keys(root, "", {"author", "effects", "scroller", "picture", "font", "script", "end_screen", "path", "exit"});
  read_author(toml, root, show);
  if (const auto* t = toml.section(root, "effects", false)) read_effects(toml, *t, show);
  const toml::table* scroller = toml.section(root, "scroller", true);
  if (scroller) read_scroller(toml, *scroller, show);
  if (const auto* t = toml.section(root, "picture", true)) read_picture(toml, *t, show);
  if (const auto* t = toml.section(root, "font", true)) read_font(toml, *t, scroller != nullptr, show);
  if (const auto* t = toml.section(root, "script", true)) read_script_section(toml, *t, show);
  if (const auto* t = toml.section(root, "end_screen", false)) {
    read_end_screen(toml, *t, show);
  } else {
    show.end_screen_size = 0;  // no end screen: the text screen stays as the mode change leaves it
  }
  if (const auto* t = toml.section(root, "path", true)) read_path_section(toml, *t, show);
  if (const auto* t = toml.section(root, "exit", false)) read_exit(toml, *t, show);
  quantise_picture_around_show(toml, show);
  return toml.problems().empty();
}

std::unique_ptr<intro::IntroBlocks> assemble(const Show& show) {
  auto blocks = std::make_unique<intro::IntroBlocks>();
  intro::IntroImage& im = blocks->fields();
  intro::set_start_state(im);
  std::string banner(kBannerTool);
  if (!show.author.empty()) banner += std::string(kBannerAuthorPrefix) + show.author;
  banner.resize(kBannerBytes, ' ');
  std::memcpy(im.banner, banner.data(), kBannerBytes);
  std::fill(std::begin(im.exit_text), std::end(im.exit_text), u8{'$'});
  std::copy(show.exit_text.begin(), show.exit_text.end(), im.exit_text);
  std::copy(show.tile_order_in.begin(), show.tile_order_in.end(), im.tile_order_in);
  std::copy(show.tile_order_out.begin(), show.tile_order_out.end(), im.tile_order_out);
  im.pre_effect = static_cast<u8>(show.pre_effect);
  im.intro_effect = static_cast<u8>(show.intro_effect);
  im.exit_effect = static_cast<u8>(show.exit_effect);
  im.slide_in_step.set(static_cast<u16>(show.slide_in_step));
  im.slide_out_step.set(static_cast<u16>(show.slide_out_step));
  im.glyph_height.set(static_cast<u16>(show.glyph_height));
  im.glyph_width.set(static_cast<u16>(show.glyph_width));
  for (std::size_t v = 0; v < 256; ++v) im.glyph_offset[v].set(show.glyph_offset[v]);
  im.scroll_speed.set(static_cast<u16>(show.scroll_speed));
  std::copy(show.script.bytes.begin(), show.script.bytes.end(), im.script);
  im.end_screen_size.set(static_cast<u16>(show.end_screen_size));
  std::copy(show.end_screen.begin(), show.end_screen.end(), im.end_screen);
  for (std::size_t r = 0; r < intro::kMaxGlyphHeight; ++r) im.row_delta[r].set(show.row_delta[r]);
  im.path_length.set(static_cast<u16>(show.path.offsets.size()));
  for (std::size_t c = 0; c < show.path.offsets.size(); ++c) im.path[c].set(show.path.offsets[c]);
  std::copy(show.font.begin(), show.font.end(), blocks->font.data());
  intro::PictureBlock& picture = blocks->picture_block();
  std::copy(show.palette.begin(), show.palette.end(), picture.palette);
  for (unsigned e = 0; e < 256; ++e) {
    if (show.kept_from_picture[e]) std::copy_n(&show.font_palette[e * 3u], 3, &picture.palette[e * 3u]);
  }
  std::copy(show.picture.begin(), show.picture.end(), picture.pixels);
  return blocks;
}

// The script byte that ends the first pass, as the reader walks the script; none without one.
std::optional<std::size_t> first_restart(const ScriptBytes& script) {
  for (std::size_t i = 0; i < script.bytes.size() && i < intro::kScriptBytes; ++i) {
    if (script.bytes[i] == intro::kCommandRestart) return i;
    i += static_cast<std::size_t>(intro::operand_count(script.bytes[i]));
  }
  return std::nullopt;
}

// Where in the sources a limit that the image check found broken was written.
SourceLocation origin_of(const intro::ImageProblem& problem, const Show& show, const ShowToml& toml) {
  const FieldOrigins& origins = toml.origins();
  const ScriptBytes& script = show.script;
  if (problem.field == "script") {
    if (problem.index) return *problem.index < script.origins.size() ? script.origins[*problem.index] : script.end;
    // A problem of a whole pass points at the restart that ends it.
    const auto restart = first_restart(script);
    return restart ? script.origins[*restart] : script.end;
  }
  if (problem.field == "path" && problem.index && *problem.index < show.path.origins.size()) {
    return show.path.origins[*problem.index];
  }
  if (problem.field == "glyph_offset" && problem.index) {
    if (const auto glyph = origins.glyph.find(static_cast<unsigned>(*problem.index)); glyph != origins.glyph.end()) {
      return glyph->second;
    }
  }
  if (const auto found = origins.field.find(problem.field); found != origins.field.end()) return found->second;
  return toml.whole_show();
}

// The image check's warnings about text that may not show, each where the show wrote its cause.
void warn_of_unseen_text(const intro::IntroBlocks& blocks, const Show& show, const ShowToml& toml, Problems& warnings) {
  for (const intro::ImageProblem& warning : intro::check_visibility(blocks)) {
    std::string line = "warning: " + warning.line();
    if (warning.field == "scroll text" && show.picture_quantised) {
      line += " (the quantised picture leaves the glyphs' entries the colours of the font sheet's own palette)";
    }
    warnings.add(origin_of(warning, show, toml), line);
  }
}

BuildResult build(const std::string& show_file) {
  BuildResult result;
  Problems problems;
  ShowToml toml(show_file, problems);
  Show show;
  if (read_show(toml, show)) {
    auto blocks = assemble(show);
    for (const intro::ImageProblem& problem : intro::check_image(*blocks)) {
      std::string line = problem.line();
      if (problem.field == "script" && !problem.index && !first_restart(show.script)) {
        line += " (end the script's text with {restart})";
      }
      problems.add(origin_of(problem, show, toml), line);
    }
    if (problems.empty()) {
      Problems warnings;
      warn_of_unseen_text(*blocks, show, toml, warnings);
      warn_of_unreadable_path(show.path, show.glyph_width, warnings);
      result.warnings = warnings.lines();
      result.blocks = std::move(blocks);
    }
  }
  result.problems = problems.lines();
  result.inputs = std::move(toml.inputs());
  result.source_files = std::move(toml.source_files());
  return result;
}

}  // namespace

BuildResult build_show(const std::string& show_toml_path) {
  // A show's folder stands for the show.toml inside it.
  std::error_code ignored;
  if (fs::is_directory(show_toml_path, ignored)) return build((fs::path(show_toml_path) / "show.toml").string());
  return build(show_toml_path);
}

bool build_show_file(const std::string& show_toml_path, const std::string& output_path, std::vector<std::string>& problems) {
  BuildResult result = build_show(show_toml_path);
  problems = std::move(result.problems);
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
