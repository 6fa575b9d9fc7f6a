// The shows in the tree: the shipped one under assets/intro and the examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "authoring/png_reader.h"
#include "intro/colour_difference.h"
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

// A new user's first change: a truecolor picture of their own in place of picture.png. It
// builds without a word, and in a captured frame the scroll text shows in the font's colours,
// far from the band's: the picture kept out of the font's entries and the script's ranges.
TEST(NewShow, ATruecolorPictureOfItsOwnLeavesTheScrollTextVisible) {
  const ScratchDir dir;
  ASSERT_EQ(run_retrace({"new", "mine"}, dir.path()).exit_code, 0);
  // Sky gradients, a glow and noise: every entry the quantiser may use is wanted.
  std::vector<unsigned char> rgb(320 * 200 * 3);
  unsigned noise = 12345;
  for (unsigned i = 0; i < 64000; ++i) {
    noise = noise * 1103515245u + 12345u;
    const int grain = static_cast<int>((noise >> 16) % 37) - 18;
    const unsigned x = i % 320, y = i / 320;
    const int glow = std::max(0, 160 - static_cast<int>((x - 90) * (x - 90) + (y - 60) * (y - 60)) / 40);
    const int c[3] = {40 + static_cast<int>(y * 3 / 4) + glow, 60 + static_cast<int>(y / 2) + glow, 220 - static_cast<int>(y / 3)};
    for (unsigned k = 0; k < 3; ++k) rgb[i * 3 + k] = static_cast<unsigned char>(std::clamp(c[k] + grain, 0, 255));
  }
  ASSERT_EQ(authoring::write_png((dir.path() / "mine/picture.png").string(), 320, 200, rgb, nullptr), "");
  const ToolRun built = run_retrace({"build", "mine", "-o", "mine.img"}, dir.path());
  ASSERT_EQ(built.exit_code, 0) << built.err;
  EXPECT_EQ(built.err, "");
  const ToolRun captured = run_retrace({"capture", "intro", "--image", "mine.img", "--frames", "501", "--dump", "frames"},
                                       dir.path());
  ASSERT_EQ(captured.exit_code, 0) << captured.err;

  std::string error;
  const auto font = authoring::read_png((dir.path() / "mine/font.png").string(), error);
  ASSERT_TRUE(font) << error;
  std::array<bool, 256> ink{};
  for (const auto p : font->indices) ink[p] = p != 0;
  io::Problems problems;
  const auto image = intro::load_image_file((dir.path() / "mine.img").string(), problems);
  ASSERT_TRUE(image);
  const auto& pixels = image->picture_block().pixels;
  EXPECT_TRUE(std::none_of(std::begin(pixels), std::end(pixels), [&](auto p) { return ink[p]; }));
  const std::string screen = read_text(dir.path() / "frames/000500.scr");
  const std::string dac = read_text(dir.path() / "frames/000500.dac");
  ASSERT_EQ(screen.size(), 128000u);
  ASSERT_EQ(dac.size(), 768u);
  const auto lab = [&](unsigned entry) { return intro::lab_of_dac(reinterpret_cast<const unsigned char*>(&dac[entry * 3])); };
  unsigned text_pixels = 0, faint = 0;
  for (const char byte : screen) {
    const auto entry = static_cast<unsigned char>(byte);
    if (!ink[entry]) continue;
    ++text_pixels;
    faint += intro::delta_e_2000(lab(entry), lab(0)) < 10;
  }
  EXPECT_GT(text_pixels, 400u);  // two scan lines a pixel: some 25 letters on the screen
  EXPECT_EQ(faint, 0u);
}

}  // namespace
}  // namespace authoring_test
