// SPDX-License-Identifier: GPL-3.0-or-later
// The retrace tool end to end: check, export and capture as users and scripts call them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "authoring/png_reader.h"
#include "host/capture.h"
#include "host/pictures.h"
#include "host/screen_render.h"
#include "intro/image_file.h"
#include "intro/intro.h"
#include "intro/program.h"
#include "tests/support/fixture_image.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int exit_code;
  std::string out;
  std::string err;
};

std::string retrace_binary() {
  const char* bin = std::getenv("RETRACE_BIN");
  return std::string(bin ? bin : "build/bin") + "/retrace";
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ToolTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("retrace-tool-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Result run(const std::string& arguments) {
    const std::string out = (dir_ / "stdout").string(), err = (dir_ / "stderr").string();
    const std::string command = retrace_binary() + " " + arguments + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
  }

  fs::path write_image(const std::string& name, const intro::IntroBlocks& blocks) {
    const auto bytes = intro::bytes_from_blocks(blocks);
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return path;
  }

  fs::path dir_;
};

TEST_F(ToolTest, ExportedBuiltInImagePassesTheCheck) {
  const fs::path image = dir_ / "intro.img";
  ASSERT_EQ(run("export intro " + image.string()).exit_code, 0);
  EXPECT_EQ(fs::file_size(image), 188710u);
  const Result check = run("check " + image.string());
  EXPECT_EQ(check.exit_code, 0) << check.out;
  EXPECT_NE(check.out.find("valid intro image"), std::string::npos);
  EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 1);
  EXPECT_EQ(check.err, "");  // no warning either
}

// Text that cannot show is no broken limit: the image is valid (exit 0), and each warning
// names the file and what to change.
TEST_F(ToolTest, CheckWarnsOfTextThatCannotShowAndStillCallsTheImageValid) {
  auto blocks = fixtures::make_image();  // its text draws in entries 65 and 66: made near black here
  for (const unsigned entry : {65u, 66u}) std::fill_n(&blocks.picture_block().palette[entry * 3], 3, intro::u8{3});
  const fs::path image = write_image("dark.img", blocks);
  const Result check = run("check " + image.string());
  EXPECT_EQ(check.exit_code, 0) << check.err;
  EXPECT_NE(check.out.find("valid intro image"), std::string::npos);
  const std::string prefix = "retrace check: " + image.string() + ": warning: ";
  EXPECT_EQ(check.err, prefix + "scroll text: its glyphs draw only with entries 65..66, whose colours all lie within 10 "
                                "(CIEDE2000) of entry 0 (0, 0, 0), the colour of the strip's band, so the text will "
                                "not show against it; give those entries colours that stand apart from entry 0, or "
                                "draw the glyphs in entries that have such colours\n");
}

TEST_F(ToolTest, CheckNamesEveryBrokenLimitOnALineOfItsOwn) {
  auto blocks = fixtures::make_image();
  intro::IntroImage& im = blocks.fields();
  im.glyph_height.set(0);
  im.slide_in_step.set(3);
  im.exit_effect = 7;
  std::fill(std::begin(im.exit_text), std::end(im.exit_text), u_int8_t{'x'});
  const Result check = run("check " + write_image("bad.img", blocks).string());
  EXPECT_EQ(check.exit_code, 1);
  for (const char* field : {"glyph_height", "slide_in_step", "exit_effect", "exit_text"}) {
    EXPECT_NE(check.err.find(std::string("retrace check: ") + (dir_ / "bad.img").string() + ": " + field),
              std::string::npos)
        << field << "\n"
        << check.err;
  }
}

TEST_F(ToolTest, AFileOfTheWrongSizeIsRefusedWithBothSizes) {
  const fs::path path = dir_ / "short.img";
  std::ofstream(path) << "not an image";
  for (const std::string command : {"check ", "capture intro --frames 2 --image "}) {
    const Result r = run(command + path.string());
    EXPECT_NE(r.exit_code, 0);
    const std::string text = r.out + r.err;
    EXPECT_NE(text.find("12 bytes"), std::string::npos) << text;
    EXPECT_NE(text.find("188710"), std::string::npos) << text;
  }
}

TEST_F(ToolTest, WrongCommandLinesExitWithTwoAndOneLine) {
  for (const std::string arguments :
       {"capture", "capture demo", "capture intro --frames x", "capture intro --key 3:nokey",
        "capture intro --key 3:esc:sideways", "capture intro --clock 25:00:00.00", "export intro x.img --raw",
        // GIF sizes: not 4:3, below 320 x 240, above 8 x 960 x 720, not WxH, without a --gif
        "capture intro --gif x.gif --gif-size 640x400", "capture intro --gif x.gif --gif-size 316x237",
        "capture intro --gif x.gif --gif-size 7684x5763", "capture intro --gif x.gif --gif-size 640*480",
        "capture intro --gif x.gif --gif-size 640x480x2", "capture intro --gif-size 640x480",
        // Scales below 1/3 or between whole numbers, colours outside 2..256 or without a --gif
        "capture intro --gif x.gif --scale 1/4", "capture intro --png p --scale 1.5",
        "capture intro --gif x.gif --gif-colors 1", "capture intro --gif x.gif --gif-colors 257",
        "capture intro --gif-colors 16",
        "check"}) {
    SCOPED_TRACE(arguments);
    const Result r = run(arguments);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

TEST_F(ToolTest, CaptureIsDeterministic) {
  const std::string args = "capture intro --frames 200 --key 20:a --key 60:space:down ";
  for (const char* run_name : {"one", "two"}) {
    const fs::path base = dir_ / run_name;
    fs::create_directories(base);
    const Result r = run(args + "--trace " + (base / "t.jsonl").string() + " --dump " + (base / "d").string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  EXPECT_EQ(read_file(dir_ / "one/t.jsonl"), read_file(dir_ / "two/t.jsonl"));
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir_ / "one/d")) {
    ++files;
    EXPECT_EQ(read_file(entry.path()), read_file(dir_ / "two/d" / entry.path().filename())) << entry.path();
  }
  EXPECT_EQ(files, 200u * 2 + 1);
  const std::string trace = read_file(dir_ / "one/t.jsonl");
  EXPECT_NE(trace.find("{\"frame\":199,"), std::string::npos);
  EXPECT_NE(trace.find("{\"end\":\"frames\",\"exit_code\":null,\"frames\":200,"), std::string::npos) << trace.substr(trace.size() - 300);
  EXPECT_EQ(fs::file_size(dir_ / "one/d/000000.scr"), 128000u);
  EXPECT_EQ(fs::file_size(dir_ / "one/d/000000.dac"), 768u);
}

TEST_F(ToolTest, CaptureEndsWithTheProgramAndPrintsWhatItWroteThroughDos) {
  const Result r = run("capture intro --frames 500 --key 30:esc --trace " + (dir_ / "t.jsonl").string() + " --dump " +
                       (dir_ / "d").string());
  ASSERT_EQ(r.exit_code, 0);
  // Standard output is the exit text up to its first "$", nothing else.
  const intro::IntroBlocks image = intro::builtin_image();
  const auto* text = image.fields().exit_text;
  const std::string printed(text, std::find(text, text + 50, '$'));
  EXPECT_EQ(r.out, printed);
  const std::string trace = read_file(dir_ / "t.jsonl");
  EXPECT_NE(trace.find("{\"end\":\"exit\",\"exit_code\":0,"), std::string::npos);
  EXPECT_NE(trace.find("\"irq1\":\"F000:E987\",\"irq1_at_start\":\"F000:E987\""), std::string::npos);
  const std::string final_text = read_file(dir_ / "d/final.txt");
  ASSERT_EQ(final_text.size(), 4000u);
  EXPECT_EQ(final_text.substr(0, 40), std::string(reinterpret_cast<const char*>(image.fields().end_screen), 40));
}

// --scale sizes the PNGs; --gif-size, when given, the GIF alone.
TEST_F(ToolTest, CapturePicturesArePngAndGif) {
  const Result r = run("capture intro --frames 3 --png " + (dir_ / "p").string() + " --gif " + (dir_ / "a.gif").string() +
                       " --scale 2 --gif-size 480X360");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string png = read_file(dir_ / "p/000002.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // Width and height in the IHDR chunk: twice 960 x 720.
  auto be32 = [&](std::size_t at) {
    return (unsigned(u_int8_t(png[at])) << 24) | (unsigned(u_int8_t(png[at + 1])) << 16) |
           (unsigned(u_int8_t(png[at + 2])) << 8) | unsigned(u_int8_t(png[at + 3]));
  };
  EXPECT_EQ(be32(16), 1920u);
  EXPECT_EQ(be32(20), 1440u);
  const std::string gif = read_file(dir_ / "a.gif");
  ASSERT_GT(gif.size(), 13u);
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  // The logical screen's width and height, little-endian, and no pixel aspect given.
  auto le16 = [&](std::size_t at) { return unsigned(u_int8_t(gif[at])) | (unsigned(u_int8_t(gif[at + 1])) << 8); };
  EXPECT_EQ(le16(6), 480u);
  EXPECT_EQ(le16(8), 360u);
  EXPECT_EQ(gif[12], 0);
}

// --scale below 1 makes both smaller, 4:3 in square pixels; --gif-colors N gives the GIF
// colour tables of the power of two that holds N.
TEST_F(ToolTest, CaptureScalesBelowOneAndFewerGifColours) {
  struct Case {
    const char* options;
    unsigned width, height;
    unsigned table_bits;  // of the GIF's global colour table: 2^bits entries
  };
  for (const Case& c : {Case{"--scale 2/3", 640, 480, 8}, Case{"--scale 0.5 --gif-colors 16", 480, 360, 4},
                        Case{"--scale 1/3 --gif-colors 100", 320, 240, 7}}) {
    SCOPED_TRACE(c.options);
    fs::remove_all(dir_ / "p");
    const Result r = run("capture intro --frames 3 --png " + (dir_ / "p").string() + " --gif " + (dir_ / "a.gif").string() +
                         " " + c.options);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string png = read_file(dir_ / "p/000002.png"), gif = read_file(dir_ / "a.gif");
    ASSERT_GT(png.size(), 24u);
    ASSERT_GT(gif.size(), 13u);
    auto be32 = [&](std::size_t at) {
      return (unsigned(u_int8_t(png[at])) << 24) | (unsigned(u_int8_t(png[at + 1])) << 16) |
             (unsigned(u_int8_t(png[at + 2])) << 8) | unsigned(u_int8_t(png[at + 3]));
    };
    auto le16 = [&](std::size_t at) { return unsigned(u_int8_t(gif[at])) | (unsigned(u_int8_t(gif[at + 1])) << 8); };
    EXPECT_EQ(be32(16), c.width);
    EXPECT_EQ(be32(20), c.height);
    EXPECT_EQ(le16(6), c.width);
    EXPECT_EQ(le16(8), c.height);
    EXPECT_EQ(gif[12], 0) << "square pixels";
    EXPECT_EQ(unsigned(u_int8_t(gif[10])) & 0x87u, 0x80u | (c.table_bits - 1));
  }
}

// The programs end right after they leave their screen, before another retrace, so no frame
// shows the intro's end screen; final.png is that screen as the monitor shows it then.
TEST_F(ToolTest, FinalPictureIsTheScreenTheProgramLeft) {
  const Result r = run("capture intro --frames 500 --key 30:esc --png " + (dir_ / "p").string());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string error;
  const auto final_png = authoring::read_png((dir_ / "p/final.png").string(), error);
  ASSERT_TRUE(final_png) << error;

  // The same run in this process, and the core's picture of the screen it left, scaled.
  std::vector<host::ScheduledKey> keys;
  ASSERT_FALSE(host::parse_key_schedule("30:esc", keys));
  hw::Machine machine;
  host::CaptureHost capture(500, keys);
  machine.set_host(&capture);
  ASSERT_EQ(machine.run(intro::program(intro::builtin_image())), std::optional<hw::u8>(0));
  const hw::Frame left = machine.screen_as_left();
  ASSERT_FALSE(left.graphics());
  hw::ScreenImage screen;
  left.picture(screen);
  std::vector<hw::u8> expected;
  host::scale_to_picture(screen, 1, expected);
  const host::PictureSize size = host::picture_size(1);

  ASSERT_TRUE(final_png->indexed);
  EXPECT_EQ(final_png->width, unsigned(size.width));
  EXPECT_EQ(final_png->height, unsigned(size.height));
  EXPECT_TRUE(final_png->indices == expected) << "final.png is not the text screen left at the end";
  const auto rgb = host::dac_to_rgb(left.dac());
  EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), final_png->palette.begin()));

  // The last frame taken is still the picture in mode 13h, which final.png must not repeat.
  auto frame_png = [&](hw::u64 n) {
    char name[16];
    std::snprintf(name, sizeof name, "%06u.png", unsigned(n));
    return dir_ / "p" / name;
  };
  const auto last = authoring::read_png(frame_png(machine.frames_taken() - 1).string(), error);
  ASSERT_TRUE(last) << error;
  EXPECT_EQ(last->width, final_png->width);
  EXPECT_EQ(last->height, final_png->height);
  EXPECT_FALSE(last->indices == final_png->indices);
  EXPECT_FALSE(fs::exists(frame_png(machine.frames_taken())));
}

}  // namespace
