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
  if (show.reserve) {
    for (unsigned e = show.reserve->first; e <= show.reserve->second; ++e) {
      std::copy_n(&show.font_palette[e * 3u], 3, &picture.palette[e * 3u]);
    }
  }
  std::copy(show.picture.begin(), show.picture.end(), picture.pixels);
  return blocks;
}

// "17..20, 31" for the entries first..end-1 that are set in `entries`; empty when none is.
std::string shared_entries(const std::array<bool, 256>& entries, unsigned first, unsigned end) {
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

std::string reserve_hint(const Show& show, bool for_font = false) {
  if (show.reserve) return "";
  return std::string(for_font ? ", or " : "; ") + "keep entries out of the picture with [picture] reserve = [FIRST, LAST]" +
         (for_font ? " and draw them there" : "");
}

// The "invisible scroll text": a quantised picture fills its entries with its own colours,
// so a font drawn in some of them, or a slot or copy over them, shows in colours the
// author never chose, often the picture's own around the text.
void warn_of_hidden_colours(const Show& show, const FieldOrigins& origins, Problems& warnings) {
  if (!show.picture_quantised) return;
  std::array<bool, 256> used_by_picture{};
  for (const u8 p : show.picture) used_by_picture[p] = true;
  const auto& script = show.script.bytes;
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
          warnings.add(show.script.origins[i],
                       std::string("warning: ") + (b == intro::kCommandCyclePush ? "this slot rotates" : "this copy writes") +
                           " entries " + shared + " that the quantised picture uses for its own colours" +
                           reserve_hint(show));
        }
      }
      i += operands;
      continue;
    }
    const unsigned offset = show.glyph_offset[b];
    for (unsigned r = 0; r < show.glyph_height; ++r) {
      for (unsigned x = 0; x < show.glyph_width; ++x) {
        const unsigned at = offset + r * 320 + x;
        if (at < show.font.size()) ink[show.font[at]] = true;
      }
    }
  }
  std::array<bool, 256> hidden{};
  for (unsigned c = 1; c < 255; ++c) hidden[c] = ink[c] && used_by_picture[c];
  if (const auto shared = shared_entries(hidden, 0, 256); !shared.empty()) {
    warnings.add(origins.font_sheet, "warning: the scroll text draws with entries " + shared +
                                         " that the quantised picture also uses for its own colours, so it may not show" +
                                         " against it; draw the glyphs in entries 0 and 255" + reserve_hint(show, true));
  }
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
      warn_of_hidden_colours(show, toml.origins(), warnings);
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
