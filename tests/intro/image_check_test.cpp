// SPDX-License-Identifier: GPL-3.0-or-later
// The image check's records: each broken limit names its field, the entry it lies in when it
// is one entry's, and says what is wrong; line() is what `retrace check` prints.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "intro/image_file.h"
#include "tests/support/fixture_image.h"

namespace {

using intro::u8;

struct Broken {
  const char* what;
  std::vector<u8> script;  // the fixture's script unless empty
  std::function<void(intro::IntroBlocks&)> damage;
  const char* field;
  std::optional<std::size_t> index;
  const char* line;  // the whole line
};

TEST(CheckImage, EachBrokenLimitNamesItsFieldItsEntryAndTheLine) {
  const Broken cases[] = {
      {"a selector", {}, [](auto& b) { b.fields().exit_effect = 7; }, "exit_effect", std::nullopt,
       "exit_effect: must be 1..4, is 7"},
      {"a path column past the frame", {}, [](auto& b) { b.fields().path[5].set(63900); }, "path", 5,
       "path: column 5 row 1 lands at screen offset 64220, past the frame's last byte 63999"},
      {"a script byte", {'A', intro::kCommandCyclePop, intro::kCommandRestart}, [](auto&) {}, "script", 1,
       "script: byte 1 (FCh): ends a palette slot while none is active"},
      {"a whole pass", {'A', intro::kCommandFaster, intro::kCommandRestart}, [](auto&) {}, "script", std::nullopt,
       "script: one pass changes scroll_speed from 1 to 2; after restarts it would leave 0..255"},
      {"a glyph past the sheet", {}, [](auto& b) { b.fields().glyph_offset['B'].set(63990); }, "glyph_offset", 'B',
       "glyph_offset: the glyph of byte 42h (script byte 1) ends at sheet byte 64634, past the FontSheet's 64000"},
      {"a tile order entry", {}, [](auto& b) { b.fields().tile_order_out[9] = 160; }, "tile_order_out", 9,
       "tile_order_out: entry 9 must be a tile code 0..159, is 160"},
      {"a palette entry", {}, [](auto& b) { b.picture_block().palette[3 * 12 + 2] = 64; }, "picture palette", 12,
       "picture palette: entry 12 component 2 must be 0..63, is 64"},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::ImageOptions options;
    if (!c.script.empty()) options.script = c.script;
    intro::IntroBlocks blocks = fixtures::make_image(options);
    c.damage(blocks);
    const auto problems = intro::check_image(blocks);
    ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "" : problems[0].line());
    EXPECT_EQ(problems[0].field, c.field);
    EXPECT_EQ(problems[0].index, c.index);
    EXPECT_EQ(problems[0].line(), c.line);
  }
}

// A valid image whose text may not show gets warnings in the same records, each naming the
// problem and the fix. The fixture's glyphs of 'A' and 'B' draw in entries 65 and 66, bright
// blues on the black band; its picture uses entries 1..200.
struct Unseen {
  const char* what;
  std::vector<u8> script;  // the fixture's script unless empty
  std::function<void(intro::IntroBlocks&)> change;
  std::vector<std::string> lines;  // every warning's line; none for an image that shows as meant
};

void set_entry(intro::IntroBlocks& blocks, unsigned entry, u8 r, u8 g, u8 b) {
  u8* c = &blocks.picture_block().palette[entry * 3];
  c[0] = r, c[1] = g, c[2] = b;
}

TEST(CheckVisibility, TextThatCannotShowIsWarnedOfWithItsFix) {
  const std::string band_warning =
      ", whose colours all lie within 10 (CIEDE2000) of entry 0 (0, 0, 0), the colour of the strip's band, so the "
      "text will not show against it; give those entries colours that stand apart from entry 0, or draw the glyphs "
      "in entries that have such colours";
  const Unseen cases[] = {
      {"the fixture as it is", {}, [](auto&) {}, {}},
      {"text in greys close to the black band", {},
       [](auto& b) {
         set_entry(b, 65, 5, 5, 5);
         set_entry(b, 66, 2, 3, 2);
       },
       {"scroll text: its glyphs draw only with entries 65..66" + band_warning}},
      // Every colour of the text must be close to the band: one that stands out is enough.
      {"one of the text's colours stands out", {}, [](auto& b) { set_entry(b, 65, 5, 5, 5); }, {}},
      {"a slot over the text's entry 224 and the picture's 190..200", {'A', 0xE0, intro::kCommandCyclePush, 190, 230, 0,
                                                                     'B', intro::kCommandCyclePop, intro::kCommandRestart},
       [](auto&) {},
       {"script: byte 2 (FAh): the slot over entries 190..229 rotates the text's colours (entry 224) into entries "
        "the picture uses (190..200), so the text takes the picture's colours and the picture the text's; give the "
        "slot a range of only the text's entries or only the picture's"}},
      // The picture's own ramp, and entries both use, rotate as the author laid them out.
      {"slots over the picture's entries only, and over entries text and picture share", {'A', intro::kCommandCyclePush,
       10, 40, 0, intro::kCommandCyclePush, 60, 70, 1, 'B', intro::kCommandCyclePop, intro::kCommandCyclePop,
       intro::kCommandRestart},
       [](auto&) {}, {}},
  };
  for (const Unseen& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::ImageOptions options;
    if (!c.script.empty()) options.script = c.script;
    intro::IntroBlocks blocks = fixtures::make_image(options);
    c.change(blocks);
    ASSERT_TRUE(intro::check_image(blocks).empty());
    std::vector<std::string> lines;
    for (const auto& warning : intro::check_visibility(blocks)) lines.push_back(warning.line());
    EXPECT_EQ(lines, c.lines);
  }
}

}  // namespace
