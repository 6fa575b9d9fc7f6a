// The shows in the tree: the shipped one under assets/intro and the examples.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace authoring_test
