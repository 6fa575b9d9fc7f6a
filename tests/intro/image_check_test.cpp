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

}  // namespace
