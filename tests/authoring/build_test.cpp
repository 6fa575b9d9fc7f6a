// SPDX-License-Identifier: GPL-3.0-or-later
// retrace build end to end: a small show becomes the image its sources describe, and every
// kind of broken source is refused with one line naming file and line, writing nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "authoring/tile_orders.h"
#include "intro/image_file.h"
#include "tests/authoring/small_show.h"

namespace authoring_test {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> bytes_of(const fs::path& path) {
  const std::string text = read_text(path);
  return {text.begin(), text.end()};
}

// A truecolor picture of many colours, which the build quantises: red across, green down,
// blue in a fine pattern.
std::vector<unsigned char> truecolor_rgb() {
  std::vector<unsigned char> rgb(320 * 200 * 3);
  for (std::size_t i = 0; i < 64000; ++i) {
    rgb[i * 3] = static_cast<unsigned char>(i % 320 * 255 / 319);
    rgb[i * 3 + 1] = static_cast<unsigned char>(i / 320 * 255 / 199);
    rgb[i * 3 + 2] = static_cast<unsigned char>((i * 7) % 251);
  }
  return rgb;
}
void write_truecolor_picture(const fs::path& dir) {
  ASSERT_EQ(authoring::write_png((dir / "picture.png").string(), 320, 200, truecolor_rgb(), nullptr), "");
}

TEST(RetraceBuild, SmallShowGivesTheImageItsSourcesDescribe) {
  const ScratchDir dir;
  write_small_show(dir.path());
  const ToolRun run = run_retrace({"build", "show.toml", "-o", "tiny.img"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("valid intro image"), std::string::npos) << run.out;

  std::string error;
  const auto file = bytes_of(dir.path() / "tiny.img");
  const auto blocks = intro::blocks_from_bytes(file, error);
  ASSERT_TRUE(blocks) << error;
  EXPECT_TRUE(intro::check_image(*blocks).empty());
  const intro::IntroImage& im = blocks->fields();

  EXPECT_EQ(std::string(im.banner, sizeof im.banner), "Retrace 1.0 by Tiny Tester      ");
  EXPECT_EQ(im.pre_effect, 2);
  EXPECT_EQ(im.intro_effect, 3);
  EXPECT_EQ(im.exit_effect, 4);
  EXPECT_EQ(im.slide_in_step.get(), 8);
  EXPECT_EQ(im.slide_out_step.get(), 4);
  const auto columns = authoring::tile_order_columns();
  const auto random7 = authoring::tile_order_random(7);
  EXPECT_TRUE(std::equal(columns.begin(), columns.end(), im.tile_order_in));
  EXPECT_TRUE(std::equal(random7.begin(), random7.end(), im.tile_order_out));
  EXPECT_EQ(im.scroll_speed.get(), 3);
  EXPECT_EQ(im.glyph_width.get(), 4);
  EXPECT_EQ(im.glyph_height.get(), 3);

  // Listed glyphs at y x 320 + x; small letters share their capital's; the rest at 0.
  EXPECT_EQ(im.glyph_offset['A'].get(), 0);
  EXPECT_EQ(im.glyph_offset['B'].get(), 4);
  EXPECT_EQ(im.glyph_offset['b'].get(), 4);
  EXPECT_EQ(im.glyph_offset[' '].get(), 8);
  EXPECT_EQ(im.glyph_offset[0x1A].get(), 320 + 12);
  EXPECT_EQ(im.glyph_offset['{'].get(), 0);

  const std::vector<unsigned char> script = {'A',  'B', ' ', 'a', 0xF2, 0xFA, 1, 5, 2, 'B', 0xF3, 0xFC, 0x1A, '{', 0xE7};
  EXPECT_TRUE(std::equal(script.begin(), script.end(), im.script));
  EXPECT_TRUE(std::all_of(im.script + script.size(), im.script + intro::kScriptBytes, [](auto b) { return b == 0; }));

  // The points joined by 8-connected lines; the repeated point collapsed.
  const std::vector<std::pair<int, int>> path = {{10, 50}, {11, 51}, {12, 51}, {13, 52}, {14, 52}, {13, 53}, {12, 53}};
  ASSERT_EQ(im.path_length.get(), path.size());
  for (std::size_t c = 0; c < path.size(); ++c) EXPECT_EQ(im.path[c].get(), path[c].second * 320 + path[c].first) << c;
  EXPECT_EQ(im.row_delta[0].get(), 0);
  EXPECT_EQ(im.row_delta[49].get(), 320);

  const std::string end = small_end_screen(false);
  EXPECT_EQ(im.end_screen_size.get(), 4000);
  EXPECT_EQ(std::memcmp(im.end_screen, end.data(), 4000), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(im.exit_text), 5), "\n\rbye");
  EXPECT_TRUE(std::all_of(im.exit_text + 5, im.exit_text + 50, [](auto b) { return b == '$'; }));

  // The indexed picture keeps its indices; its palette goes to the DAC's 6 bits.
  const intro::PictureBlock& picture = blocks->picture_block();
  const auto palette = small_palette();
  for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(picture.palette[i], palette[i] >> 2) << i;
  const auto pixels = small_picture();
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), picture.pixels));
  EXPECT_TRUE(std::all_of(picture.header, picture.header + 6, [](auto b) { return b == 0; }));
  // The font sheet's 8 rows, then colour 0.
  const auto font = small_font();
  EXPECT_TRUE(std::equal(font.begin(), font.end(), blocks->font.data()));
  EXPECT_TRUE(std::all_of(blocks->font.data() + font.size(), blocks->font.data() + 64000, [](auto b) { return b == 0; }));
}

struct BrokenSource {
  const char* what;
  std::function<void(const fs::path&)> damage;
  std::function<std::string()> where;  // the expected start of the error line
  const char* message;                 // a part of the error line
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}
void edit_show(const fs::path& dir, const std::string& from, const std::string& to) {
  write_text(dir / "show.toml", replaced(kSmallShowToml, from, to));
}
std::string show_line(const std::string& needle) {
  return "show.toml:" + std::to_string(line_of(kSmallShowToml, needle)) + ":";
}

TEST(RetraceBuild, TheBannerNamesToolVersionAndAuthorPaddedWithSpaces) {
  struct Case {
    const char* author_line;
    const char* banner;  // all 32 bytes
  };
  for (const Case c : {Case{"author = \"Seventeen Letters\"", "Retrace 1.0 by Seventeen Letters"},
                       Case{"author = \"\"", "Retrace 1.0                     "},
                       Case{"", "Retrace 1.0                     "}}) {
    SCOPED_TRACE(c.author_line);
    const ScratchDir dir;
    write_small_show(dir.path());
    edit_show(dir.path(), "author = \"Tiny Tester\"", c.author_line);
    const ToolRun run = run_retrace({"build", "show.toml", "-o", "tiny.img"}, dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string error;
    const auto blocks = intro::blocks_from_bytes(bytes_of(dir.path() / "tiny.img"), error);
    ASSERT_TRUE(blocks) << error;
    EXPECT_EQ(std::string(blocks->fields().banner, 32), c.banner);
  }
}

class RetraceBuildRefuses : public ::testing::TestWithParam<BrokenSource> {};

TEST_P(RetraceBuildRefuses, NamesFileAndLineAndWritesNothing) {
  const BrokenSource& broken = GetParam();
  const ScratchDir dir;
  write_small_show(dir.path());
  broken.damage(dir.path());
  write_text(dir.path() / "old.img", "an earlier image");
  const ToolRun run = run_retrace({"build", "show.toml", "-o", "old.img"}, dir.path());
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.out, "");
  const std::string where = "retrace build: " + broken.where();
  EXPECT_EQ(run.err.substr(0, where.size()), where) << run.err;
  EXPECT_NE(run.err.find(broken.message), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(read_text(dir.path() / "old.img"), "an earlier image");
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file is left: " << entry.path();
  }
}

const auto palette = small_palette();

void PrintTo(const BrokenSource& broken, std::ostream* out) { *out << broken.what; }

INSTANTIATE_TEST_SUITE_P(
    EachKind, RetraceBuildRefuses,
    ::testing::Values(
        BrokenSource{"bad toml", [](const fs::path& d) { edit_show(d, "speed = 3", "speed = = 3"); },
                     [] { return show_line("speed = 3"); }, "not valid TOML"},
        BrokenSource{"missing file", [](const fs::path& d) { fs::remove(d / "script.txt"); },
                     [] { return show_line("file = \"script.txt\"") + "8: "; }, "cannot read script.txt"},
        BrokenSource{"picture not 320 x 200",
                     [](const fs::path& d) {
                       authoring::write_png((d / "picture.png").string(), 320, 199, small_picture(320, 199), &palette);
                     },
                     [] { return show_line("file = \"picture.png\"") + "8: "; }, "picture.png: the picture must be 320 x 200 pixels, is 320 x 199"},
        BrokenSource{"broken PNG",
                     [](const fs::path& d) {
                       const std::string png = read_text(d / "picture.png");
                       write_text(d / "picture.png", png.substr(0, 60) + std::string(200, '\x55'));
                     },
                     [] { return show_line("file = \"picture.png\"") + "8: "; }, "cannot read the picture picture.png: broken PNG"},
        BrokenSource{"unknown escape",
                     [](const fs::path& d) { write_text(d / "script.txt", "AB\nA {fastr}B{restart}"); },
                     [] { return std::string("script.txt:2:3: "); }, "unknown escape {fastr}"},
        BrokenSource{"script without restart", [](const fs::path& d) { write_text(d / "script.txt", "AB\nBA\n"); },
                     [] { return std::string("script.txt:2:"); }, "no restart"},
        BrokenSource{"operand out of range",
                     [](const fs::path& d) { write_text(d / "script.txt", "A{push 1 300 0}B{pop}{restart}"); },
                     [] { return std::string("script.txt:1:10: "); }, "operand 300 of {push 1 300 0} is out of range 0..255"},
        BrokenSource{"non-ASCII character", [](const fs::path& d) { write_text(d / "script.txt", "AB\nCAF\xC3\x89{restart}"); },
                     [] { return std::string("script.txt:2:4: "); }, "non-ASCII character U+00C9"},
        BrokenSource{"path jump in a table",
                     [](const fs::path& d) { write_text(d / "path.txt", "table\n16010\n16011\n16013\n"); },
                     [] { return std::string("path.txt:4:1: "); }, "not one of the eight pixels around"},
        BrokenSource{"end screen of wrong size",
                     [](const fs::path& d) { write_text(d / "end.bin", small_end_screen(false).substr(0, 3998)); },
                     [] { return show_line("file = \"end.bin\"") + "8: "; }, "end.bin: 3998 bytes"},
        BrokenSource{"author too long",
                     [](const fs::path& d) { edit_show(d, "Tiny Tester", "An Author Named At Length"); },
                     [] { return show_line("author") + "10: "; }, "at most 17 characters"},
        BrokenSource{"a limit of the image",
                     [](const fs::path& d) { edit_show(d, "slide_in_step = 8", "slide_in_step = 3"); },
                     [] { return show_line("slide_in_step") + "17: "; }, "slide_in_step: must divide 400"},
        BrokenSource{"a slot popped while none is active",
                     [](const fs::path& d) { write_text(d / "script.txt", "AB\n  {pop}{restart}"); },
                     [] { return std::string("script.txt:2:3: "); }, "none is active"},
        BrokenSource{"a truecolor picture left fewer than two entries",
                     [](const fs::path& d) {
                       write_truecolor_picture(d);
                       write_text(d / "script.txt", "AB{push 1 255 0}B{pop}{restart}");
                     },
                     [] { return show_line("file = \"picture.png\"") + "8: "; },
                     "the quantised picture needs at least two entries, and the show leaves it 0: the font's glyphs "
                     "and the script's {push} and {copy} ranges use entries 1..254"},
        BrokenSource{"a misspelt key", [](const fs::path& d) { edit_show(d, "slide_out_step", "slide_out_stpe"); },
                     [] { return show_line("slide_out_step") + "1: "; }, "unknown key \"slide_out_stpe\" in [effects]"}),
    [](const auto& test_case) {
      std::string name = test_case.param.what;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// Limits that only the image check sees (each value is sound on its own): the build reports
// each where the show wrote the value that breaks it.
struct BrokenLimit {
  const char* what;
  std::function<void(const fs::path&)> damage;
  std::function<std::string()> line;  // the whole problem line
};

void PrintTo(const BrokenLimit& broken, std::ostream* out) { *out << broken.what; }

class RetraceBuildLimits : public ::testing::TestWithParam<BrokenLimit> {};

TEST_P(RetraceBuildLimits, AreReportedWhereTheShowWroteThem) {
  const ScratchDir dir;
  write_small_show(dir.path());
  GetParam().damage(dir.path());
  const ToolRun run = run_retrace({"build", "show.toml", "-o", "tiny.img"}, dir.path());
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const std::string line = GetParam().line();
  EXPECT_NE(run.err.find(line + "\n"), std::string::npos) << "expected: " << line << "\nwas: " << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_FALSE(fs::exists(dir.path() / "tiny.img"));
}

INSTANTIATE_TEST_SUITE_P(
    EachField, RetraceBuildLimits,
    ::testing::Values(
        BrokenLimit{"an effect number", [](const fs::path& d) { edit_show(d, "pre = 2", "pre = 9"); },
                    [] { return show_line("pre = 2") + "7: pre_effect: must be 1..2, is 9"; }},
        BrokenLimit{"a slide step", [](const fs::path& d) { edit_show(d, "slide_out_step = 4", "slide_out_step = 600"); },
                    [] {
                      return show_line("slide_out_step") +
                             "18: slide_out_step: must be at least 1 with its first multiple above 401 at most 511, "
                             "is 600";
                    }},
        BrokenLimit{"a glyph size", [](const fs::path& d) { edit_show(d, "glyph_width = 4", "glyph_width = 0"); },
                    [] { return show_line("glyph_width") + "15: glyph_width: must be 1..255, is 0"; }},
        BrokenLimit{"a speed above the strip",
                    [](const fs::path& d) {
                      edit_show(d, "speed = 3", "speed = 40");
                      write_text(d / "script.txt", "AB{restart}");
                    },
                    [] {
                      return show_line("speed = 3") + "9: scroll_speed: must be 0..255 and at most the strip's 33 "
                                                      "bytes, is 40";
                    }},
        BrokenLimit{"a path column below the frame",
                    [](const fs::path& d) { write_text(d / "path.txt", "10 150\n\n  11 198\n"); },
                    [] {
                      return std::string("path.txt:3:3: path: column 48 row 2 lands at screen offset 64011, past "
                                         "the frame's last byte 63999");
                    }},
        BrokenLimit{"a palette copy past entry 255",
                    [](const fs::path& d) { write_text(d / "script.txt", "AB\nA {copy 10 20 250}B{restart}"); },
                    [] {
                      return std::string("script.txt:2:3: script: byte 4 (FDh): palette_copy destination 250 + 10 "
                                         "entries runs past entry 255");
                    }},
        BrokenLimit{"a pass that leaves a slot active",
                    [](const fs::path& d) { write_text(d / "script.txt", "AB{push 1 5 2}\nBA\n  {restart}"); },
                    [] {
                      return std::string("script.txt:3:3: script: one pass leaves 1 palette slot(s) active; after "
                                         "restarts the 20-slot stack would overflow");
                    }},
        BrokenLimit{"a script without a restart", [](const fs::path& d) { write_text(d / "script.txt", "AB\nBA"); },
                    [] {
                      return std::string("script.txt:2:3: script: no restart byte (E7h) within the 4000-byte field "
                                         "(end the script's text with {restart})");
                    }}),
    [](const auto& test_case) {
      std::string name = test_case.param.what;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// A path the text cannot follow and stay readable still builds: each stretch is a warning at
// the path line where it begins, naming where on the screen it lies.
TEST(RetraceBuild, SteepAndBackwardPathsAreWarnedOfAndStillBuilt) {
  const ScratchDir dir;
  write_small_show(dir.path());
  write_text(dir.path() / "path.txt", "10 50\n30 50\n\n31 70   # down a cliff\n60 70\n40 70   # and back\n");
  const ToolRun run = run_retrace({"build", "show.toml", "-o", "tiny.img"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir.path() / "tiny.img"));
  EXPECT_EQ(run.err,
            "retrace build: path.txt:4:1: warning: the path runs steeper than 1:1 at x 30..31 (y 51..69) for more than "
            "a glyph's width (4 columns): the letters there turn on their side; spread it over more x\n"
            "retrace build: path.txt:6:1: warning: the path runs backwards from x 60 to x 40, 20 pixels, more than a "
            "glyph's width (4): the letters there show mirrored, over the ones beside them\n");
}

TEST(RetraceBuild, WrongCommandLineExitsWithTwo) {
  const ScratchDir dir;
  write_small_show(dir.path());
  for (const std::vector<std::string>& args : {std::vector<std::string>{"build", "show.toml"},
                                               std::vector<std::string>{"build", "-o", "x.img"},
                                               std::vector<std::string>{"build", "show.toml", "-o", "x.img", "--frobnicate"}}) {
    const ToolRun run = run_retrace(args, dir.path());
    EXPECT_EQ(run.exit_code, 2) << args.size() << run.err;
    EXPECT_FALSE(run.err.empty());
  }
  EXPECT_FALSE(fs::exists(dir.path() / "x.img"));
}

}  // namespace
}  // namespace authoring_test

namespace authoring_test {
namespace {

// A truecolor picture goes through the quantiser: entry 0 stays black, 255 white, and no
// pixel takes entry 0, so the strip's colour-0 band stands apart from the picture.
TEST(RetraceBuild, TruecolorPictureIsQuantised) {
  const ScratchDir dir;
  write_small_show(dir.path());
  std::vector<unsigned char> rgb(320 * 200 * 3);
  for (unsigned y = 0; y < 200; ++y) {
    for (unsigned x = 0; x < 320; ++x) {
      unsigned char* c = &rgb[(y * 320 + x) * 3];
      c[0] = static_cast<unsigned char>(x * 255 / 319);
      c[1] = static_cast<unsigned char>(y < 100 ? 0 : 255);
      c[2] = static_cast<unsigned char>(y * 255 / 199);
    }
  }
  ASSERT_EQ(authoring::write_png((dir.path() / "picture.png").string(), 320, 200, rgb, nullptr), "");
  // Given the show's folder instead of its show.toml.
  const ToolRun run = run_retrace({"build", ".", "-o", "tiny.img"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  io::Problems errors;
  const auto blocks = intro::load_image_file((dir.path() / "tiny.img").string(), errors);
  ASSERT_TRUE(blocks);
  const intro::PictureBlock& picture = blocks->picture_block();
  EXPECT_EQ(std::vector<int>(picture.palette, picture.palette + 3), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(std::vector<int>(picture.palette + 765, picture.palette + 768), (std::vector<int>{63, 63, 63}));
  EXPECT_TRUE(std::none_of(picture.pixels, picture.pixels + 64000, [](auto p) { return p == 0 || p == 255; }));
  // Top-left is black in the source, bottom-right light (red and green full, blue full).
  const auto shown = [&](unsigned x, unsigned y, unsigned k) { return int{picture.palette[picture.pixels[y * 320 + x] * 3 + k]}; };
  EXPECT_LE(shown(0, 0, 0) + shown(0, 0, 1) + shown(0, 0, 2), 6);
  EXPECT_GE(shown(319, 199, 0) + shown(319, 199, 1) + shown(319, 199, 2), 180);
}

// A quantised picture keeps out of every entry the show draws with: the glyphs' colours (the
// small font's glyphs use 0..24), the {push} range (1..4) and both ranges of a {copy}, and
// those entries keep the font sheet's colours. picture.reserve adds to them.
TEST(RetraceBuild, AQuantisedPictureKeepsOutOfTheShowsOwnEntriesAndReserveAddsToThem) {
  struct Case {
    const char* what;
    const char* reserve_line;  // added under [picture]; empty for none
    std::vector<std::pair<unsigned, unsigned>> kept;  // entry ranges, first..last
  };
  const Case cases[] = {
      {"without reserve", "", {{1, 24}, {100, 103}, {120, 123}}},
      {"with reserve", "reserve = [30, 40]\n", {{1, 24}, {30, 40}, {100, 103}, {120, 123}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDir dir;
    write_small_show(dir.path());
    write_truecolor_picture(dir.path());
    std::string toml = kSmallShowToml;
    toml.replace(toml.find("file = \"picture.png\"\n"), 21, "file = \"picture.png\"\n" + std::string(c.reserve_line));
    write_text(dir.path() / "show.toml", toml);
    write_text(dir.path() / "script.txt", replaced(kSmallScript, "{restart}", "A{copy 100 104 120}B{restart}"));
    const ToolRun run = run_retrace({"build", "show.toml", "-o", "tiny.img"}, dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    io::Problems errors;
    const auto blocks = intro::load_image_file((dir.path() / "tiny.img").string(), errors);
    ASSERT_TRUE(blocks);
    const intro::PictureBlock& picture = blocks->picture_block();
    std::array<bool, 256> kept{};
    for (const auto& [first, last] : c.kept) {
      for (unsigned e = first; e <= last; ++e) kept[e] = true;
    }
    const auto font_palette = small_palette();
    std::array<bool, 256> used{};
    for (const auto p : picture.pixels) used[p] = true;
    for (unsigned e = 1; e < 255; ++e) {
      if (!kept[e]) continue;
      EXPECT_FALSE(used[e]) << "the picture uses entry " << e;
      for (unsigned k = 0; k < 3; ++k) ASSERT_EQ(picture.palette[e * 3 + k], font_palette[e * 3 + k] >> 2) << e;
    }
    // Every other entry is the picture's: it has colours enough for all of them.
    EXPECT_EQ(std::count(used.begin(), used.end(), true), 254 - std::count(kept.begin(), kept.end(), true));
  }
  {
    const ScratchDir dir;
    write_small_show(dir.path());  // its picture is indexed: nothing to reserve
    std::string toml = kSmallShowToml;
    toml.replace(toml.find("file = \"picture.png\"\n"), 21, "file = \"picture.png\"\nreserve = [1, 40]\n");
    write_text(dir.path() / "show.toml", toml);
    const ToolRun run = run_retrace({"build", "show.toml", "-o", "tiny.img"}, dir.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "retrace build: show.toml:" + std::to_string(line_of(toml, "reserve =")) +
                           ":11: picture.reserve is for a picture the tool quantises; picture.png is indexed, and its "
                           "own palette is used as it is\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "tiny.img"));
  }
}

// A show whose text may not show is still built, exit status 0, with one warning at the line
// that causes it, naming the fix.
TEST(RetraceBuild, TextThatMayNotShowIsWarnedOfWhereTheShowCausesIt) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    std::function<std::string()> where;  // the expected start of the warning, after "retrace build: "
    const char* message;                 // a part of it
  };
  // The small show's colours with the glyphs' entries 1..24 near its black entry 0.
  const auto dark_ink = [] {
    auto colours = small_palette();
    for (unsigned e = 3; e < 25 * 3; ++e) colours[e] = static_cast<unsigned char>(e % 3 == 1 ? 12 : 4);
    return colours;
  };
  const std::string band = "warning: scroll text: its glyphs draw only with entries 0..24, whose colours all lie within "
                           "10 (CIEDE2000) of entry 0 (0, 0, 0), the colour of the strip's band";
  const Case cases[] = {
      {"an indexed picture's colours with the ink as dark as the band",
       [&](const fs::path& d) {
         const auto colours = dark_ink();
         authoring::write_png((d / "picture.png").string(), 320, 200, small_picture(), &colours);
       },
       [] { return show_line("file = \"font.png\"") + "8: "; }, band.c_str()},
      {"a quantised picture, and the font sheet's own palette with dark ink",
       [&](const fs::path& d) {
         write_truecolor_picture(d);
         const auto colours = dark_ink();
         authoring::write_png((d / "font.png").string(), 320, 8, small_font(), &colours);
       },
       [] { return show_line("file = \"font.png\"") + "8: "; },
       "(the quantised picture leaves the glyphs' entries the colours of the font sheet's own palette)"},
      {"a slot over the text's own entries and the picture's",
       [](const fs::path& d) {
         // The picture keeps to entries 100..199, so the shown glyphs' 0..17 are the text's own.
         std::vector<unsigned char> pixels = small_picture();
         for (auto& p : pixels) p = static_cast<unsigned char>(100 + p % 100);
         const auto colours = small_palette();
         authoring::write_png((d / "picture.png").string(), 320, 200, pixels, &colours);
         write_text(d / "script.txt", "AB\n {push 10 110 0}A B{pop}{restart}");
       },
       [] { return std::string("script.txt:2:2: "); },
       "warning: script: byte 3 (FAh): the slot over entries 10..109 rotates the text's colours (entries 10..17) into "
       "entries the picture uses (100..109)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDir dir;
    write_small_show(dir.path());
    c.change(dir.path());
    const ToolRun run = run_retrace({"build", "show.toml", "-o", "tiny.img"}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "tiny.img"));
    const std::string where = "retrace build: " + c.where();
    EXPECT_EQ(run.err.substr(0, where.size()), where) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

}  // namespace
}  // namespace authoring_test
