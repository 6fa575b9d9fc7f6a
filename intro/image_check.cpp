// SPDX-License-Identifier: GPL-3.0-or-later
// The content limits of an intro image. The engine itself checks nothing; everything that
// reads an image file refuses one that breaks any of these.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "intro/colour_difference.h"
#include "intro/image_file.h"

namespace intro {
namespace {

std::string hex(unsigned value, int digits = 2) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*Xh", digits, value);
  return buffer;
}

struct Checker {
  const IntroBlocks& blocks;
  const IntroImage& image;
  std::vector<ImageProblem> problems;

  void fail(const char* field, const std::string& message) { problems.push_back({field, std::nullopt, message}); }
  void fail_at(const char* field, std::size_t index, const std::string& message) {
    problems.push_back({field, index, message});
  }

  unsigned strip_bytes() const {
    return (unsigned{image.path_length.get()} + image.glyph_width.get()) * image.glyph_height.get();
  }

  void check_sizes() {
    const unsigned height = image.glyph_height.get();
    const unsigned width = image.glyph_width.get();
    const unsigned length = image.path_length.get();
    if (height < 1 || height > kMaxGlyphHeight) {
      fail("glyph_height", "must be 1..50 (one row_delta entry per strip row), is " + std::to_string(height));
    }
    if (width < 1 || width > 255) fail("glyph_width", "must be 1..255, is " + std::to_string(width));
    if (length < 1 || length > kMaxPathLength) fail("path_length", "must be 1..8001, is " + std::to_string(length));
    if (strip_bytes() > kScrollBufferBytes) {
      fail("scroll_buffer", "the strip (path_length + glyph_width) x glyph_height must fit in 32002 bytes, is " +
           std::to_string(strip_bytes()));
    }
  }

  // Every strip pixel lands inside the frame. The row offset and its sum with the path entry
  // wrap at 16 bits, as the engine's do, so a row_delta of FEC0h (-320) draws a row upwards.
  void check_path() {
    const unsigned height = std::min<unsigned>(image.glyph_height.get(), kMaxGlyphHeight);
    const unsigned length = std::min<unsigned>(image.path_length.get(), kMaxPathLength);
    for (unsigned c = 0; c < length; ++c) {
      u16 row_offset = 0;
      for (unsigned r = 0; r < height; ++r) {
        row_offset = static_cast<u16>(row_offset + image.row_delta[r].get());
        const u16 offset = static_cast<u16>(image.path[c].get() + row_offset);
        if (offset > 63999) {
          fail_at("path", c, "column " + std::to_string(c) + " row " + std::to_string(r) +
               " lands at screen offset " + std::to_string(offset) + ", past the frame's last byte 63999");
          return;
        }
      }
    }
  }

  void check_glyph(u8 value, unsigned script_index) {
    const unsigned long end = image.glyph_offset[value].get() +
                              (static_cast<unsigned long>(image.glyph_height.get()) - 1) * hw::kGraphicsImageWidth +
                              image.glyph_width.get();
    if (image.glyph_height.get() >= 1 && end > hw::kFrameBytes) {
      fail_at("glyph_offset", value, "the glyph of byte " + hex(value) + " (script byte " + std::to_string(script_index) +
           ") ends at sheet byte " + std::to_string(end) + ", past the FontSheet's 64000");
    }
  }

  // Follows the script as the reader does, from script[0] to its first restart: operands
  // inside the field, a glyph before the restart, slots and speed within their limits. One
  // pass must leave the slot stack and the speed as it found them, or the show would break a
  // limit after enough restarts.
  // What one pass of the script reader carries from byte to byte.
  struct ScriptPass {
    int depth = 0;  // active palette slots
    long speed = 0;
    bool glyph_seen = false;
    bool restart_seen = false;
    std::vector<bool> glyph_checked = std::vector<bool>(256, false);
  };

  void check_script() {
    ScriptPass pass;
    pass.speed = image.scroll_speed.get();
    for (unsigned pos = 0; pos < kScriptBytes; ++pos) {
      const u8 b = image.script[pos];
      if (b == kCommandRestart) {
        pass.restart_seen = true;
        break;
      }
      if (!is_command_byte(b)) {
        pass.glyph_seen = true;
        if (!pass.glyph_checked[b]) {
          pass.glyph_checked[b] = true;
          check_glyph(b, pos);
        }
        continue;
      }
      if (!check_command(pass, pos)) return;
      pos += static_cast<unsigned>(operand_count(b));
    }
    check_whole_pass(pass);
  }

  // The command byte at `pos`: its operands, and what it does to the slots and the speed.
  // False when a broken limit ends the walk, since every later byte would follow from it.
  bool check_command(ScriptPass& pass, unsigned pos) {
    const u8 b = image.script[pos];
    const auto fail_here = [&](const std::string& message) {
      fail_at("script", pos, "byte " + std::to_string(pos) + " (" + hex(b) + "): " + message);
    };
    if (operand_count(b) > 0) {
      if (pos + 3 >= kScriptBytes) {
        fail_here("its three operand bytes must lie inside the 4000-byte field");
        return false;
      }
      const u8 a = image.script[pos + 1], second = image.script[pos + 2], third = image.script[pos + 3];
      if (second <= a) {
        fail_here("range end b must be above a, is a " + std::to_string(a) + " b " + std::to_string(second));
      }
      if (b == kCommandCyclePush) {
        if (++pass.depth > static_cast<int>(kSlotCount)) {
          fail_here("cycle_push would make slot 21 active; at most 20 slots may be active");
          return false;
        }
      } else if (second > a && third + (second - a) > 256) {
        fail_here("palette_copy destination " + std::to_string(third) + " + " + std::to_string(second - a) +
                  " entries runs past entry 255");
      }
      return true;
    }
    const long speed_limit = std::min<long>(255, strip_bytes());
    if (b == kCommandCyclePopRestore || b == kCommandCyclePop) {
      if (--pass.depth < 0) {
        fail_here("ends a palette slot while none is active");
        return false;
      }
    } else if (b == kCommandFaster) {
      if (++pass.speed > speed_limit) {
        fail_here("faster raises scroll_speed to " + std::to_string(pass.speed) + ", above the limit " +
                  std::to_string(speed_limit));
        return false;
      }
    } else if (b == kCommandSlower) {
      if (--pass.speed < 0) {
        fail_here("slower takes scroll_speed below 0");
        return false;
      }
    }
    return true;
  }

  // A pass must end in a restart, show a glyph, and leave the slots and the speed as it found them.
  void check_whole_pass(const ScriptPass& pass) {
    if (!pass.restart_seen) {
      fail("script", "no restart byte (E7h) within the 4000-byte field");
      return;
    }
    if (!pass.glyph_seen) fail("script", "no glyph byte before the first restart byte (E7h)");
    if (pass.depth != 0) {
      fail("script", "one pass leaves " + std::to_string(pass.depth) + " palette slot(s) active; after restarts the " +
                         "20-slot stack would overflow");
    }
    if (pass.speed != image.scroll_speed.get()) {
      fail("script", "one pass changes scroll_speed from " + std::to_string(image.scroll_speed.get()) + " to " +
                         std::to_string(pass.speed) + "; after restarts it would leave 0..255");
    }
  }

  void check_settings() {
    const IntroImage& im = image;
    if (im.scroll_speed.get() > 255 || im.scroll_speed.get() > strip_bytes()) {
      fail("scroll_speed", "must be 0..255 and at most the strip's " + std::to_string(strip_bytes()) + " bytes, is " +
           std::to_string(im.scroll_speed.get()));
    }
    for (const auto& [name, table] : {std::pair{"tile_order_in", im.tile_order_in}, std::pair{"tile_order_out", im.tile_order_out}}) {
      for (unsigned i = 0; i < 160; ++i) {
        if (table[i] > 159) {
          fail_at(name, i, "entry " + std::to_string(i) + " must be a tile code 0..159, is " +
               std::to_string(table[i]));
          break;
        }
      }
    }
    for (const auto& [name, value, last] : {std::tuple{"pre_effect", im.pre_effect, kLastPreEffect},
                                            std::tuple{"intro_effect", im.intro_effect, kLastIntroEffect},
                                            std::tuple{"exit_effect", im.exit_effect, kLastExitEffect}}) {
      if (value < 1 || value > last) {
        fail(name, "must be 1.." + std::to_string(last) + ", is " + std::to_string(value));
      }
    }
    const unsigned in_step = im.slide_in_step.get();
    if (in_step < 1 || hw::kScreenImageHeight % in_step != 0) {
      fail("slide_in_step", "must divide 400 (1, 2, 4, 5, 8, 10, 16, 20, 25, 40, 50, 80, 100, 200 or 400), is " +
           std::to_string(in_step));
    }
    const unsigned out_step = im.slide_out_step.get();
    if (out_step < 1 || (401 / out_step + 1) * out_step > 511) {
      fail("slide_out_step", "must be at least 1 with its first multiple above 401 at most 511, is " +
           std::to_string(out_step));
    }
    if (im.end_screen_size.get() > hw::kTextScreenBytes) {
      fail("end_screen_size", "must be 0..4000, is " + std::to_string(im.end_screen_size.get()));
    }
    if (std::find(std::begin(im.exit_text), std::end(im.exit_text), '$') == std::end(im.exit_text)) {
      fail("exit_text", "must hold a \"$\" within its 50 bytes, has none");
    }
    const PictureBlock& picture = blocks.picture_block();
    for (unsigned i = 0; i < 768; ++i) {
      if (picture.palette[i] > 63) {
        fail_at("picture palette", i / 3, "entry " + std::to_string(i / 3) + " component " + std::to_string(i % 3) +
             " must be 0..63, is " + std::to_string(picture.palette[i]));
        break;
      }
    }
  }

  // State fields that the engine reads before writing them.
  void check_start_state() {
    const IntroImage& im = image;
    if (im.script_pos.get() != 0xFFFF) fail("script_pos", "must start at FFFFh, is " + hex(im.script_pos.get(), 4));
    if (im.fade_out_steps != 64) fail("fade_out_steps", "must start at 64, is " + std::to_string(im.fade_out_steps));
    if (im.fade_in_steps != 64) fail("fade_in_steps", "must start at 64, is " + std::to_string(im.fade_in_steps));
    if (im.last_slot.get() != 0xFFFF) fail("last_slot", "must start at FFFFh (no slot), is " + hex(im.last_slot.get(), 4));
    const unsigned strip = std::min<unsigned>(strip_bytes(), kScrollBufferBytes);
    for (unsigned i = 0; i < strip; ++i) {
      if (im.scroll_buffer[i] != 0) {
        fail_at("scroll_buffer", i, "the strip must start all 0, byte " + std::to_string(i) + " is " +
             std::to_string(im.scroll_buffer[i]));
        break;
      }
    }
  }
};

// Palette entries as a set, one flag per entry.
using EntrySet = std::array<bool, 256>;

// What the text of one pass of the script draws with and which slots it starts.
struct TextColours {
  EntrySet glyph_entries{};               // every entry a pixel of a shown glyph uses
  std::vector<unsigned> pushes;           // script positions of the pass's cycle_push commands
};

TextColours text_colours(const IntroBlocks& blocks) {
  const IntroImage& im = blocks.fields();
  const u8* font = blocks.font.data();
  TextColours text;
  EntrySet glyph_seen{};
  const unsigned width = im.glyph_width.get(), height = std::min<unsigned>(im.glyph_height.get(), kMaxGlyphHeight);
  for (unsigned pos = 0; pos < kScriptBytes; ++pos) {
    const u8 b = im.script[pos];
    if (b == kCommandRestart) break;
    if (is_command_byte(b)) {
      if (b == kCommandCyclePush && pos + 3 < kScriptBytes) text.pushes.push_back(pos);
      pos += static_cast<unsigned>(operand_count(b));
      continue;
    }
    if (glyph_seen[b]) continue;
    glyph_seen[b] = true;
    for (unsigned r = 0; r < height; ++r) {
      for (unsigned x = 0; x < width; ++x) {
        const unsigned at = im.glyph_offset[b].get() + r * hw::kGraphicsImageWidth + x;
        if (at < sizeof(FontSheet)) text.glyph_entries[font[at]] = true;
      }
    }
  }
  return text;
}

// Below this CIEDE2000 difference from the band, 1-pixel strokes all but vanish: 6-bit grey
// 10 on black is 10.1 apart, and grey 6, at 5.0, cannot be told from it on a screen.
constexpr double kLeastTextContrast = 10;

// "entry 7" or "entries 0, 17..20".
std::string entries_phrase(const EntrySet& entries) {
  return (std::count(entries.begin(), entries.end(), true) == 1 ? "entry " : "entries ") + describe_entries(entries);
}

}  // namespace

std::string describe_entries(const std::array<bool, 256>& entries) {
  std::string list;
  for (unsigned e = 0; e < 256; ++e) {
    if (!entries[e]) continue;
    unsigned last = e;
    while (last + 1 < 256 && entries[last + 1]) ++last;
    list += (list.empty() ? "" : ", ") + std::to_string(e) + (last > e ? ".." + std::to_string(last) : "");
    e = last;
  }
  return list;
}

std::vector<ImageProblem> check_visibility(const IntroBlocks& blocks) {
  std::vector<ImageProblem> warnings;
  const IntroImage& im = blocks.fields();
  const PictureBlock& picture = blocks.picture_block();
  const TextColours text = text_colours(blocks);

  // The strip starts as a band of colour 0, and a glyph shows only where it differs from it.
  const Lab band = lab_of_dac(&picture.palette[0]);
  bool any_glyph = false, stands_out = false;
  for (unsigned e = 0; e < 256; ++e) {
    if (!text.glyph_entries[e]) continue;
    any_glyph = true;
    stands_out = stands_out || delta_e_2000(band, lab_of_dac(&picture.palette[e * 3])) >= kLeastTextContrast;
  }
  if (any_glyph && !stands_out) {
    const u8* c = &picture.palette[0];
    warnings.push_back({"scroll text", std::nullopt,
                        "its glyphs draw only with " + entries_phrase(text.glyph_entries) +
                            ", whose colours all lie within " + std::to_string(int(kLeastTextContrast)) +
                            " (CIEDE2000) of entry 0 (" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
                            std::to_string(c[2]) + "), the colour of the strip's band, so the text will not show " +
                            "against it; give those entries colours that stand apart from entry 0, or draw the " +
                            "glyphs in entries that have such colours"});
  }

  // A slot that holds both the text's own entries and the picture's own rotates each one's
  // colours into the other's pixels.
  EntrySet picture_entries{};
  for (const u8 p : picture.pixels) picture_entries[p] = true;
  for (const unsigned pos : text.pushes) {
    const unsigned first = im.script[pos + 1], end = im.script[pos + 2];
    EntrySet text_only{}, picture_only{};
    bool text_seen = false, picture_seen = false;
    for (unsigned e = first; e < end; ++e) {
      text_only[e] = text.glyph_entries[e] && !picture_entries[e];
      picture_only[e] = picture_entries[e] && !text.glyph_entries[e];
      text_seen = text_seen || text_only[e];
      picture_seen = picture_seen || picture_only[e];
    }
    if (!text_seen || !picture_seen) continue;
    warnings.push_back({"script", pos,
                        "byte " + std::to_string(pos) + " (" + hex(kCommandCyclePush) + "): the slot over entries " +
                            std::to_string(first) + ".." + std::to_string(end - 1) + " rotates the text's colours " +
                            "(" + entries_phrase(text_only) + ") into entries the picture uses (" +
                            describe_entries(picture_only) + "), so the text takes the picture's colours and the " +
                            "picture the text's; give the slot a range of only the text's entries or only the " +
                            "picture's"});
  }
  return warnings;
}

std::vector<ImageProblem> check_image(const IntroBlocks& blocks) {
  Checker checker{blocks, blocks.fields(), {}};
  checker.check_sizes();
  checker.check_path();
  checker.check_script();
  checker.check_settings();
  checker.check_start_state();
  return checker.problems;
}

std::string describe_image(const IntroBlocks& blocks) {
  const IntroImage& im = blocks.fields();
  unsigned script_length = 0;
  while (script_length < kScriptBytes && im.script[script_length] != kCommandRestart) {
    script_length += 1 + static_cast<unsigned>(operand_count(im.script[script_length]));
  }
  return "valid intro image: script " + std::to_string(script_length) + " bytes before its restart, " +
         "glyphs " + std::to_string(im.glyph_width.get()) + " x " + std::to_string(im.glyph_height.get()) +
         ", path " + std::to_string(im.path_length.get()) + " columns, speed " + std::to_string(im.scroll_speed.get()) +
         ", effects pre " + std::to_string(im.pre_effect) + " intro " + std::to_string(im.intro_effect) + " exit " +
         std::to_string(im.exit_effect);
}

}  // namespace intro
