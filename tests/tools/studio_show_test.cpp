// SPDX-License-Identifier: GPL-3.0-or-later
// What retrace studio lets a page read and write in a show's folder, and how it hands the
// build's problems, the path and show.toml's values to the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/tool_files.h"
#include "tools/retrace/studio_show.h"

namespace {

namespace fs = std::filesystem;
using namespace retrace::studio;

// Builds a show folder holding path.txt and art/picture.png, with secret.txt beside it, outside
// the show. The outside file really exists, so a refusal cannot come merely from the target being
// missing.
class StudioFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests in separate processes apart.
    base_ = fs::temp_directory_path() / ("studio-show-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_ / "show" / "art");
    std::ofstream(base_ / "show" / "path.txt") << "0 0\n";
    std::ofstream(base_ / "show" / "art" / "picture.png") << "png";
    std::ofstream(base_ / "secret.txt") << "outside";
  }
  void TearDown() override { fs::remove_all(base_); }
  fs::path base_;
};

TEST_F(StudioFolder, NamesInsideTheFolderOnlyHoweverSpelt) {
  // The links are made before ShowFolder is built. Two lead out of the show, one straight to a
  // file and one to the parent folder; the third stays inside, its relative target being resolved
  // from the folder that holds the link.
  fs::create_symlink(base_ / "secret.txt", base_ / "show" / "out.txt");
  fs::create_symlink(base_, base_ / "show" / "up");
  fs::create_symlink("art/picture.png", base_ / "show" / "linked.png");
  const ShowFolder folder(base_ / "show");
  const std::string absolute_outside = (base_ / "secret.txt").string();
  // name is a std::string with a length of its own because one case holds a zero byte: "path.txt",
  // the zero and "x" make 10 characters, and a C string would stop after 8 and look like the
  // allowed name.
  const struct {
    std::string name;
    bool allowed;
  } cases[] = {
      {"path.txt", true},
      {"art/picture.png", true},
      {"./path.txt", true},
      {"new.txt", true},          // not there yet: a save may make it
      {"linked.png", true},       // a link that stays inside
      {"../secret.txt", false},
      {"art/../../secret.txt", false},
      {"..", false},
      {"/etc/passwd", false},
      {absolute_outside, false},
      {"out.txt", false},         // a link to a file outside
      {"up/secret.txt", false},   // through a linked folder outside
      {"art\\..\\..\\secret.txt", false},
      {"path.txt\n", false},
      {std::string("path.txt\0x", 10), false},
      {"", false},
      {".", false},               // the folder itself is no source
  };
  for (const auto& c : cases) {
    std::string reason;
    const auto path = folder.inside(c.name, reason);
    EXPECT_EQ(path.has_value(), c.allowed) << c.name << ": " << reason;
    if (path) {
      // The slash after the root matters: without it a sibling folder whose name merely starts
      // with the show folder's name would pass as inside.
      EXPECT_EQ(path->string().rfind(folder.root().string() + "/", 0), 0u) << c.name << " resolves to " << *path;
    } else {
      // A refusal must also fill in the reason; the colon is what this test looks for in it.
      EXPECT_NE(reason.find(':'), std::string::npos) << c.name << ": the reason names it";
    }
  }
}

TEST(StudioSources, TheFilesShowTomlNamesByRole) {
  // The path entry leads out of the folder and is still listed as written: named_sources only
  // reports names, while ShowFolder::inside decides what may be opened.
  const auto sources = named_sources(
      "[picture]\nfile = \"art/picture.png\"\n[font]\nfile = \"font.png\"\n[script]\nfile = \"script.txt\"\n"
      "[path]\nfile = \"../path.txt\"\n");
  std::vector<std::string> seen;
  for (const auto& source : sources) seen.push_back(source.role + "=" + source.name);
  // show.toml comes first, under the role "show", though the text does not mention it.
  EXPECT_EQ(seen, (std::vector<std::string>{"show=show.toml", "picture=art/picture.png", "font=font.png",
                                            "script=script.txt", "path=../path.txt"}));
  EXPECT_EQ(named_sources("[picture\n").size(), 1u) << "a show.toml that does not parse names only itself";
}

TEST(StudioProblems, BuildLinesAsRecords) {
  const struct {
    const char* line;
    const char* file;
    unsigned line_number, column;
    const char* message;
    bool warning;
  } cases[] = {
      {"/s/script.txt:12:5: unknown escape {fastr}", "script.txt", 12, 5, "unknown escape {fastr}", false},
      {"/s/path.txt:6:1: warning: the path runs backwards", "path.txt", 6, 1, "the path runs backwards", true},
      {"/s/names.txt:12: this text is 334 pixels wide", "names.txt", 12, 0, "this text is 334 pixels wide", false},
      {"/s/show.toml: the picture must be 320 x 200", "show.toml", 0, 0, "the picture must be 320 x 200", false},
      {"/s/art/a:b.png:3:2: odd name", "art/a:b.png", 3, 2, "odd name", false},
      {"/elsewhere/x.png:1:1: outside", "/elsewhere/x.png", 1, 1, "outside", false},
  };
  for (const auto& c : cases) {
    // The second argument is the folder prefix to strip, with its closing slash.
    const ProblemRecord record = problem_record(c.line, "/s/");
    EXPECT_EQ(record.file, c.file) << c.line;
    EXPECT_EQ(record.line, c.line_number) << c.line;
    EXPECT_EQ(record.column, c.column) << c.line;
    EXPECT_EQ(record.message, c.message) << c.line;
    EXPECT_EQ(record.warning, c.warning) << c.line;
  }
}

TEST(StudioPath, PreviewIsTheBuildsColumnsAndWarnings) {
  // A path straight up for 30 rows, then along: steep for glyphs 12 wide.
  const PathPreview steep = preview_path("10 100\n10 70\n200 70\n", "path.txt", 12);
  ASSERT_TRUE(steep.problems.empty());
  // The two lists run in parallel: xs[i] and ys[i] are one point of the path.
  ASSERT_EQ(steep.xs.size(), steep.ys.size());
  EXPECT_EQ(steep.xs.front(), 10);
  EXPECT_EQ(steep.ys.front(), 100);
  EXPECT_EQ(steep.xs.back(), 200);
  ASSERT_EQ(steep.warnings.size(), 1u);
  EXPECT_NE(steep.warnings[0].find("path.txt:2:1: warning: the path runs steeper than 1:1"), std::string::npos)
      << steep.warnings[0];

  const PathPreview broken = preview_path("smooth\n0 150\n400 150\n", "path.txt", 12);
  ASSERT_EQ(broken.problems.size(), 1u);
  EXPECT_EQ(broken.problems[0].rfind("path.txt:3:", 0), 0u) << broken.problems[0];
}

TEST(StudioSettings, ValuesChangeInPlaceAndTheRestStays) {
  // The macro is a string literal that joins with the one after it. An empty result would mean the
  // example was not found, hence the check that follows.
  const std::string show = test_support::read_file(RETRACE_SOURCE_DIR "/examples/demo/show.toml");
  ASSERT_FALSE(show.empty());
  std::string failure;
  // Covers the three ways a change can land: a value replaced in place, a key added to a section
  // that exists, and a section that has to be made.
  const auto changed = change_values(show,
                                     {{"effects", "intro", "\"fade\""},
                                      {"scroller", "speed", "3"},
                                      {"effects", "slide_in_step", "4"},
                                      {"sounds", "volume", "2"}},
                                     failure);
  ASSERT_TRUE(changed) << failure;
  std::string expected = show;
  // Builds the expected text by hand from the original. The ASSERT leaves only this lambda, not
  // the test, so a pattern that is not found leaves expected unchanged and the comparison below
  // fails as well.
  const auto replace = [&](const std::string& from, const std::string& to) {
    const auto at = expected.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    expected.replace(at, from.size(), to);
  };
  // Only the value changes. The spaces before the comment keep their number, so the comment moves
  // one column left, "fade" being a letter shorter than "tiles".
  replace("intro = \"tiles\"           # reveal", "intro = \"fade\"           # reveal");
  replace("speed = 2\n", "speed = 3\n");
  // A key the section lacks: a line after its last value, before the next section.
  replace("tile_order_out = \"random:1993\"\n", "tile_order_out = \"random:1993\"\nslide_in_step = 4\n");
  // The new section goes at the very end, after a blank line.
  expected += "\n[sounds]\nvolume = 2\n";
  // Compares the whole text, so any comment, blank line or key order disturbed elsewhere shows up.
  EXPECT_EQ(*changed, expected);
  // The value comes back as TOML source, quotes included.
  EXPECT_EQ(value_text(*changed, "effects", "intro"), "\"fade\"");
  EXPECT_EQ(value_text(*changed, "effects", "exit"), "\"tiles\"");
  EXPECT_EQ(value_text(*changed, "effects", "pre_effect"), "");
}

TEST(StudioSettings, RefusedWhereTheLayoutCannotBeKept) {
  // says is a piece of the expected failure message; a case where it is empty expects the change
  // to succeed. An inline table has no lines of its own to add a key to, and a value with a line
  // break would bring in a second key, exit, along with the first.
  const struct {
    const char* show;
    ValueChange change;
    const char* says;
  } cases[] = {
      {"effects = { intro = 1 }\n", {"effects", "exit", "2"}, "add it by hand"},
      {"[effects]\nintro = 1\n", {"effects", "intro", "fade"}, "is no TOML value"},
      {"[effects]\nintro = 1\n", {"effects", "intro", "1\nexit = 2"}, "no one-line TOML value"},
      {"[effects]\nintro = 1\n", {"effects", "intro", "1 # a comment that eats the rest"}, ""},
      {"effects = 3\n", {"effects", "intro", "1"}, "is not a table"},
      {"[effects\n", {"effects", "intro", "1"}, "does not parse"},
  };
  for (const auto& c : cases) {
    std::string failure;
    const auto changed = change_values(c.show, {c.change}, failure);
    if (std::string(c.says).empty()) {
      // A value with a comment of its own is one value still: it is kept as written.
      ASSERT_TRUE(changed) << c.show << failure;
      // Reading back gives the value alone, without the comment written after it.
      EXPECT_EQ(value_text(*changed, "effects", "intro"), "1");
      continue;
    }
    // A refusal gives no text at all, so a caller has nothing half changed to save.
    EXPECT_FALSE(changed) << c.show;
    EXPECT_NE(failure.find(c.says), std::string::npos) << failure;
  }
}

}  // namespace
