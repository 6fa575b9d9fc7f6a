// SPDX-License-Identifier: GPL-3.0-or-later
// The shows in the tree: the shipped one under assets/intro and the examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "intro/image_file.h"
#include "tests/authoring/tool_run.h"

namespace authoring_test {
namespace {

namespace fs = std::filesystem;

bool holds_nothing(const fs::path& toml) {
  const std::string text = read_text(toml);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    const std::string line = text.substr(pos, end - pos);
    const auto first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos && line[first] != '#') return false;
    pos = end + 1;
  }
  return true;
}

TEST(ShippedShow, BuildsToTheBuiltInImageByteForByte) {
  const fs::path show = source_dir() / "assets/intro/show.toml";
  if (holds_nothing(show)) GTEST_SKIP() << "assets/intro/show.toml holds no show yet";
  const ScratchDir dir;
  const ToolRun build = run_retrace({"build", show.string(), "-o", "built.img"}, dir.path());
  ASSERT_EQ(build.exit_code, 0) << build.err;
  const ToolRun exported = run_retrace({"export", "intro", "exported.img"}, dir.path());
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  const std::string built = read_text(dir.path() / "built.img");
  EXPECT_EQ(built.size(), intro::kImageFileBytes);
  EXPECT_TRUE(built == read_text(dir.path() / "exported.img"));
}

// Between them the example shows use every effect and every command byte.
TEST(ExampleShows, BuildCheckAndCoverEveryEffectAndCommand) {
  const ScratchDir dir;
  std::set<int> pre, intro_effects, exit_effects, commands;
  int shows = 0;
  for (const auto& entry : fs::directory_iterator(source_dir() / "examples/demo")) {
    if (entry.path().extension() != ".toml") continue;
    ++shows;
    const std::string image = (dir.path() / (entry.path().stem().string() + ".img")).string();
    const ToolRun build = run_retrace({"build", entry.path().string(), "-o", image}, dir.path());
    ASSERT_EQ(build.exit_code, 0) << entry.path() << build.err;
    EXPECT_EQ(build.err, "") << entry.path();  // no warning either
    const ToolRun check = run_retrace({"check", image}, dir.path());
    EXPECT_EQ(check.exit_code, 0) << check.out;
    io::Problems errors;
    const auto blocks = intro::load_image_file(image, errors);
    ASSERT_TRUE(blocks);
    const intro::IntroImage& im = blocks->fields();
    pre.insert(im.pre_effect);
    intro_effects.insert(im.intro_effect);
    exit_effects.insert(im.exit_effect);
    for (std::size_t i = 0; i < intro::kScriptBytes; ++i) {
      const auto b = im.script[i];
      if (!intro::is_command_byte(b)) continue;
      commands.insert(b);
      if (b == intro::kCommandRestart) break;
      i += static_cast<std::size_t>(intro::operand_count(b));
    }
  }
  EXPECT_GE(shows, 1);
  EXPECT_EQ(pre, (std::set<int>{1, 2}));
  EXPECT_EQ(intro_effects, (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(exit_effects, (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(commands, (std::set<int>{0xE7, 0xF2, 0xF3, 0xFA, 0xFB, 0xFC, 0xFD}));
}

// retrace new writes a show that builds, passes the check, uses every script command and
// every setting of show.toml; it will not write into a folder that holds anything.
TEST(NewShow, BuildsPassesTheCheckAndRefusesAFolderThatIsNotEmpty) {
  const ScratchDir dir;
  const ToolRun made = run_retrace({"new", "mine"}, dir.path());
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const ToolRun built = run_retrace({"build", "mine/show.toml", "-o", "mine.img"}, dir.path());
  ASSERT_EQ(built.exit_code, 0) << built.err;
  EXPECT_EQ(built.err, "");  // no warning either
  const ToolRun checked = run_retrace({"check", "mine.img"}, dir.path());
  EXPECT_EQ(checked.exit_code, 0) << checked.out;
  EXPECT_EQ(checked.err, "");

  const std::string script = read_text(dir.path() / "mine/script.txt");
  for (const char* command : {"{restart}", "{faster}", "{slower}", "{push ", "{pop}", "{pop-restore}", "{copy "}) {
    EXPECT_NE(script.find(command), std::string::npos) << command;
  }
  const std::string toml = read_text(dir.path() / "mine/show.toml");
  for (const char* key : {"author =", "pre =", "intro =", "exit =", "slide_in_step =", "slide_out_step =",
                          "tile_order_in =", "tile_order_out =", "speed =", "glyph_width =", "glyph_height =",
                          "row_delta =", "small_letters =", "format =", "size =", "text ="}) {
    EXPECT_NE(toml.find(std::string("\n") + key), std::string::npos) << key;
  }
  EXPECT_NE(toml.find("\n# reserve = ["), std::string::npos) << "reserve, shown but left to the build";
  // Smaller than the example show.
  std::uintmax_t ours = 0, example = 0;
  for (const auto& f : fs::directory_iterator(dir.path() / "mine")) ours += fs::file_size(f);
  for (const auto& f : fs::directory_iterator(source_dir() / "examples/demo")) example += fs::file_size(f);
  EXPECT_LT(ours, example);

  // Again into the same folder, and onto a file: refused, nothing changed.
  write_text(dir.path() / "mine/script.txt", "changed");
  write_text(dir.path() / "taken", "x");
  for (const std::string target : {"mine", "taken"}) {
    const ToolRun again = run_retrace({"new", target}, dir.path());
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(std::count(again.err.begin(), again.err.end(), '\n'), 1) << again.err;
    EXPECT_NE(again.err.find("retrace new: cannot write into " + target), std::string::npos) << again.err;
  }
  EXPECT_EQ(read_text(dir.path() / "mine/script.txt"), "changed");
  EXPECT_EQ(read_text(dir.path() / "taken"), "x");
}

}  // namespace
}  // namespace authoring_test
