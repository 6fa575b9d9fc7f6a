// SPDX-License-Identifier: GPL-3.0-or-later
// The roster as the retrace tool runs and exports it.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>
#include <string>

#include "authoring/png_reader.h"
#include "roster/assets.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int exit_code = -1;
  std::string out;
};

// Runs `retrace ARGS`, standard error to `err_file` when given.
Result retrace(const std::string& args, const std::string& err_file = "/dev/null") {
  const char* bin = std::getenv("RETRACE_BIN");
  const std::string command = std::string(bin ? bin : "bin") + "/retrace " + args + " 2>" + err_file;
  Result result;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = ::pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RetraceRoster : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("roster_tool_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

void write_all(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// 1-based number of the line of `text` that holds `part`.
std::size_t line_of(const std::string& text, const std::string& part) {
  const auto at = text.find(part);
  return at == std::string::npos ? 0 : 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

std::string replace_once(const std::string& s, const std::string& from, const std::string& to) {
  const auto at = s.find(from);
  return at == std::string::npos ? s : s.substr(0, at) + to + s.substr(at + from.size());
}

TEST_F(RetraceRoster, ExportedSourcesBuildBackIntoTheBuiltInAssetsByteForByte) {
  const auto sources = dir_ / "sources";
  ASSERT_EQ(retrace("export roster " + sources.string()).exit_code, 0);
  for (const char* name : {"roster.toml", "picture.png", "glyph_sheet.png", "sprite1.png", "sprite2.png", "sprite3.png",
                           "names.txt"}) {
    EXPECT_TRUE(fs::exists(sources / name)) << name;
  }
  const auto image = dir_ / "roster.img";
  const auto built = retrace("build " + (sources / "roster.toml").string() + " -o " + image.string());
  ASSERT_EQ(built.exit_code, 0);
  const auto embedded = roster::builtin_asset_bytes();
  EXPECT_EQ(read_all(image), std::string(embedded.begin(), embedded.end()));
  // The names as UTF-8 lines, the title first.
  EXPECT_EQ(read_all(sources / "names.txt").substr(0, read_all(sources / "names.txt").find('\n')),
            std::string(roster::builtin_assets().name_texts[0].begin(), roster::builtin_assets().name_texts[0].end()));

  // The image runs as the built-in roster does, frame for frame.
  const auto own = retrace("capture roster --frames 120 --key 100:a --trace " + (dir_ / "own.jsonl").string() +
                           " --image " + image.string());
  ASSERT_EQ(own.exit_code, 0);
  ASSERT_EQ(retrace("capture roster --frames 120 --key 100:a --trace " + (dir_ / "built_in.jsonl").string()).exit_code, 0);
  EXPECT_EQ(read_all(dir_ / "own.jsonl"), read_all(dir_ / "built_in.jsonl"));
  EXPECT_EQ(retrace("check " + image.string()).out, image.string() +
                                                     ": roster image, valid: glyph sheet of 23052 bytes, twelve texts\n");
  // An intro capture refuses it, saying what it is.
  const auto err = dir_ / "err.txt";
  EXPECT_EQ(retrace("capture intro --frames 2 --image " + image.string(), err.string()).exit_code, 1);
  EXPECT_EQ(read_all(err), "retrace capture: " + image.string() +
                               " is a roster image; run it with retrace capture roster --image\n");
}

// Each case breaks one source in a fresh export and names the one line expected: the file and
// line (and column) it must name, and the message after them.
struct BrokenRoster {
  const char* name;
  const char* file;                          // the source to change
  std::string (*mutate)(const std::string&);  // its new bytes from its exported ones
  const char* reported_file;                 // the file the problem line names
  const char* line_holding;                  // a text on the line it names, "" for a fixed line
  std::size_t fixed_line;
  const char* message;
};

void PrintTo(const BrokenRoster& c, std::ostream* os) { *os << c.name; }

std::string picture_with_a_lighter_shade(const std::string& png_bytes);
std::string picture_without_colour_0_where_names_rise(const std::string& png_bytes);
std::string truecolor_picture_without_black(const std::string&);

// names.txt with its first line replaced.
std::string first_name(const std::string& names, const std::string& line) { return line + names.substr(names.find('\n')); }

const BrokenRoster kBrokenRosters[] = {
    {"BoxTooTall", "roster.toml", [](const std::string& s) { return replace_once(s, "'!' = [0, 8, 0, 20]", "'!' = [0, 8, 0, 25]"); },
     "roster.toml", "'!' = [", 0, "glyph_table[0] (code 33 '!'): is 26 rows tall, the line holds 21"},
    {"BoxMissing", "roster.toml", [](const std::string& s) { return replace_once(s, "'#' = [16, 29, 0, 20]\n", ""); },
     "roster.toml", "[font.boxes]", 0, "font.boxes has no box for code 35 '#'"},
    {"UnknownKey", "roster.toml", [](const std::string& s) { return replace_once(s, "[names]\n", "[names]\nfiel = 1\n"); },
     "roster.toml", "fiel = 1", 0, "unknown key \"fiel\" in [names] (known: file)"},
    {"SheetBytesLeaveInkOut", "roster.toml", [](const std::string& s) { return replace_once(s, "sheet_bytes = 23052", "sheet_bytes = 320"); },
     "roster.toml", "sheet_bytes =", 0, "font.sheet_bytes 320 leaves out ink at ("},
    // The picture's own pixels use the broken shade, so the sheet's colours cannot stand in.
    {"InkRampNotDarkening", "picture.png", picture_with_a_lighter_shade,
     "roster.toml", "'!' = [", 0, "glyph_sheet[0] (code 33 '!'): ink colour 192 must head eight entries that grow darker, "
     "but entry 195 is not darker than entry 194; the picture's own pixels use entries 192..199: give "},
    {"PictureWithoutColour0WhereNamesRise", "picture.png", picture_without_colour_0_where_names_rise,
     "roster.toml", "file = \"picture.png\"", 0, "picture.png: no pixel of rows 49..169, where the names rise, has colour 0, so no "
     "name would ever show: the names show only through the picture's colour-0 pixels"},
    {"TruecolorPictureWithoutBlack", "picture.png", truecolor_picture_without_black,
     "roster.toml", "file = \"picture.png\"", 0, "has colour 0, so no name would ever show: the names show only through the picture's "
     "colour-0 pixels, which a truecolor picture's black (0, 0, 0) pixels become"},
    {"BrokenSheet", "glyph_sheet.png", [](const std::string& s) { return s.substr(0, 100); },
     "roster.toml", "sheet = ", 0, "cannot read the glyph sheet "},
    {"ThirteenthName", "names.txt", [](const std::string& s) { return s + "ONE TOO MANY\n"; },
     "names.txt", "", 13, "has 13 lines; the roster shows twelve texts, one a line: the title, then eleven names"},
    {"NameTooWide", "names.txt",
     [](const std::string& s) { return s.substr(0, s.rfind('\n', s.size() - 2) + 1) + std::string(25, 'W') + "\n"; },
     "names.txt", "", 12, ": this text is 675 pixels wide, 355 more than the 320-pixel line holds"},
    {"NameNotInTheCodePage", "names.txt", [](const std::string& s) { return first_name(s, "AB\u20ac"); },
     "names.txt", "", 1, ":3: U+20AC '\u20ac' is no character of code page 437"},
    // One line for a line of another encoding, not one for each byte.
    {"NameNotUtf8", "names.txt", [](const std::string& s) { return first_name(s, "M\xfcller G\xf6rz"); },
     "names.txt", "", 1, ":2: not UTF-8"},
    // Columns count characters, not bytes; the sheet's characters are listed with runs shortened.
    {"CharacterWithoutGlyph", "names.txt", [](const std::string& s) { return first_name(s, "\u00c5 B~C~"); },
     "names.txt", "", 1, ":4: U+007E '~' has no glyph in the font sheet; it has ! \" # $ % & ' ( ) * + , - . / 0-9 : "
     "; < = > ? @ A-Z [ \\ ] ^ _ ` and the space"},
};

std::string picture_with_a_lighter_shade(const std::string& png_bytes) {
  const fs::path scratch = fs::temp_directory_path() / ("roster_png_" + std::to_string(::getpid()) + ".png");
  write_all(scratch, png_bytes);
  std::string error;
  auto png = authoring::read_png(scratch.string(), error);
  fs::remove(scratch);
  if (!png) return {};
  png->palette[3 * 195 + 2] = 250;  // one shade of the cyan ink turns bluer than the one before it
  png->indices[0] = 195;            // and the picture draws with it
  const auto bytes = authoring::encode_indexed_png(png->width, png->height, png->indices, png->palette);
  return {bytes.begin(), bytes.end()};
}

std::optional<authoring::PngPicture> png_of(const std::string& bytes) {
  std::string error;
  return authoring::read_png_bytes(bytes, error);
}

std::string picture_without_colour_0_where_names_rise(const std::string& png_bytes) {
  auto png = png_of(png_bytes);
  if (!png) return {};
  // Colour 0 stays above and below the rows the names pass.
  for (std::size_t i = 49 * 320; i < 170 * 320; ++i) png->indices[i] = png->indices[i] ? png->indices[i] : 1;
  const auto bytes = authoring::encode_indexed_png(png->width, png->height, png->indices, png->palette);
  return {bytes.begin(), bytes.end()};
}

// A truecolor 320 x 200 picture: a gradient of `colours`, with a black window in rows
// 60..159 when `window` is set.
std::string truecolor_picture(bool window) {
  std::vector<unsigned char> rgb;
  for (unsigned y = 0; y < 200; ++y) {
    for (unsigned x = 0; x < 320; ++x) {
      const bool black = window && x >= 60 && x < 260 && y >= 60 && y < 160;
      for (const unsigned v : {40 + x / 2, 30 + y, 200 - y / 2}) rgb.push_back(black ? 0 : static_cast<unsigned char>(v));
    }
  }
  const fs::path scratch = fs::temp_directory_path() / ("roster_rgb_" + std::to_string(::getpid()) + ".png");
  if (!authoring::write_png(scratch.string(), 320, 200, rgb, nullptr).empty()) return {};
  const std::string bytes = read_all(scratch);
  fs::remove(scratch);
  return bytes;
}

std::string truecolor_picture_without_black(const std::string&) { return truecolor_picture(false); }

class BrokenRosterSources : public RetraceRoster, public ::testing::WithParamInterface<BrokenRoster> {};

TEST_P(BrokenRosterSources, GetOneLineNamingFileAndLineAndNothingIsWritten) {
  const BrokenRoster& c = GetParam();
  const auto sources = dir_ / "sources";
  ASSERT_EQ(retrace("export roster " + sources.string()).exit_code, 0);
  const std::string before = read_all(sources / c.file);
  const std::string after = c.mutate(before);
  ASSERT_NE(after, before);
  write_all(sources / c.file, after);
  const std::string reported_text = read_all(sources / c.reported_file);
  const std::size_t line = *c.line_holding ? line_of(reported_text, c.line_holding) : c.fixed_line;
  ASSERT_GT(line, 0u);
  const auto image = dir_ / "roster.img";
  const auto err = dir_ / "err.txt";
  const auto r = retrace("build " + (sources / "roster.toml").string() + " -o " + image.string(), err.string());
  EXPECT_EQ(r.exit_code, 1);
  const std::string output = read_all(err);
  std::string problems;  // the lines without the warnings that may follow them
  for (std::size_t at = 0, end; at < output.size(); at = end + 1) {
    end = std::min(output.find('\n', at), output.size());
    if (output.find(": warning: ", at) > end) problems += output.substr(at, end + 1 - at);
  }
  EXPECT_EQ(std::count(problems.begin(), problems.end(), '\n'), 1) << output;
  const std::string expected_start = "retrace build: " + (sources / c.reported_file).string() + ":" + std::to_string(line);
  EXPECT_EQ(problems.rfind(expected_start, 0), 0u) << problems;
  EXPECT_NE(problems.find(c.message), std::string::npos) << problems;
  EXPECT_FALSE(fs::exists(image));
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenRosterSources, ::testing::ValuesIn(kBrokenRosters),
                         [](const auto& test) { return std::string(test.param.name); });

// Sources that build, changed on the way: each case names the warning lines expected and what
// the image then holds.
struct ChangedRoster {
  const char* name;
  const char* file;
  std::string (*mutate)(const std::string&);
  const char* warning;  // "" for none; {dir} stands for the sources' folder, lines after the first begin "retrace build: "
  void (*expect)(const roster::RosterAssets&);
};

void PrintTo(const ChangedRoster& c, std::ostream* os) { *os << c.name; }

std::string picture_with_an_unused_lighter_shade(const std::string& png_bytes) {
  auto png = png_of(png_bytes);
  if (!png) return {};
  png->palette[3 * 195 + 2] = 250;  // as a picture quantised elsewhere leaves the ink's entries
  const auto bytes = authoring::encode_indexed_png(png->width, png->height, png->indices, png->palette);
  return {bytes.begin(), bytes.end()};
}

// The picture with a palette of only the 133 entries 0..132 that its pixels use, as a paint
// program writes it; the ink shades, sprite rim (163) and lamp flare (133) are gone.
std::string picture_with_a_short_palette(const std::string& png_bytes) {
  auto png = png_of(png_bytes);
  if (!png) return {};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png->width;
  image.height = png->height;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 133;
  std::vector<unsigned char> bytes(1 << 20);
  png_alloc_size_t size = bytes.size();
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, png->indices.data(), 0, png->palette.data())) return {};
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

std::string text_of(const std::vector<std::uint8_t>& codes) { return {codes.begin(), codes.end()}; }

const ChangedRoster kChangedRosters[] = {
    {"SmallAndAccentedLettersShowAsCapitals", "names.txt",
     [](const std::string& s) {
       std::string names = first_name(s, "Zo\u00eb \u00c5ngstr\u00f6m");
       return names.substr(0, names.rfind('\n', names.size() - 2) + 1) + "Caf\u00e9 \u00c6sir stra\u00dfe\n";
     },
     "{dir}names.txt: warning: small letters show as capitals, accented ones as capitals without their accents: line 1 "
     "\"Zo\u00eb \u00c5ngstr\u00f6m\" shows as \"ZOE ANGSTROM\" (and 1 more line)",
     [](const roster::RosterAssets& a) {
       EXPECT_EQ(text_of(a.name_texts[0]), "ZOE ANGSTROM");
       EXPECT_EQ(text_of(a.name_texts[11]), "CAFE AESIR STRASSE");
       EXPECT_EQ(a.name_texts[1], roster::builtin_assets().name_texts[1]);
     }},
    {"UnusedInkShadesTakeTheSheetsColours", "picture.png", picture_with_an_unused_lighter_shade,
     "{dir}roster.toml:10:8: warning: {dir}picture.png: palette entries 192..199 do not grow darker as the font's "
     "ink shades must, and no pixel of the picture uses them: they take the colours of {dir}glyph_sheet.png instead",
     [](const roster::RosterAssets& a) { EXPECT_EQ(a.palette, roster::builtin_assets().palette); }},
    {"ShortPaletteTakesTheMissingEntriesFromTheSheet", "picture.png", picture_with_a_short_palette,
     "{dir}roster.toml:10:8: warning: {dir}picture.png: palette entries 192..207, 213..220 do not grow darker as "
     "the font's ink shades must, and no pixel of the picture uses them: they take the colours of "
     "{dir}glyph_sheet.png instead\n"
     "retrace build: {dir}roster.toml:10:8: warning: {dir}picture.png: its palette has 133 entries, so the sprites' "
     "and the lamp's entries 133, 163 take the colours of {dir}glyph_sheet.png",
     [](const roster::RosterAssets& a) {
       const auto& built_in = roster::builtin_assets().palette;
       for (const unsigned e : {112u, 132u, 133u, 163u, 192u, 207u, 213u, 220u}) {
         EXPECT_TRUE(std::equal(&a.palette[3 * e], &a.palette[3 * e + 3], &built_in[3 * e])) << "entry " << e;
       }
     }},
    // The picture's colours go around the font's ink shades (192..207, 213..220), the sprites'
    // colours (112, 163) and the lamp (132, 133), which keep the sheet's; black becomes colour 0.
    {"TruecolorPictureIsQuantisedAroundTheRostersColours", "picture.png",
     [](const std::string&) { return truecolor_picture(true); }, "",
     [](const roster::RosterAssets& a) {
       const auto& built_in = roster::builtin_assets().palette;
       std::vector<unsigned> kept = {0, 112, 132, 133, 163};
       for (unsigned e = 192; e <= 207; ++e) kept.push_back(e);
       for (unsigned e = 213; e <= 220; ++e) kept.push_back(e);
       for (const unsigned e : kept) {
         EXPECT_TRUE(std::equal(&a.palette[3 * e], &a.palette[3 * e + 3], &built_in[3 * e])) << "entry " << e;
       }
       EXPECT_EQ(a.picture[100 * 320 + 100], 0);   // inside the black window
       EXPECT_NE(a.picture[20 * 320 + 100], 0);    // above it
       for (const unsigned e : kept) {
         EXPECT_EQ(std::count(a.picture.begin(), a.picture.end(), e), e == 0 ? 200 * 100 : 0) << "entry " << e;
       }
       EXPECT_TRUE(roster::check_assets(a).empty());
     }},
};

class ChangedRosterSources : public RetraceRoster, public ::testing::WithParamInterface<ChangedRoster> {};

TEST_P(ChangedRosterSources, BuildWithTheirWarningsAndTheChangeInTheImage) {
  const ChangedRoster& c = GetParam();
  const auto sources = dir_ / "sources";
  ASSERT_EQ(retrace("export roster " + sources.string()).exit_code, 0);
  const std::string after = c.mutate(read_all(sources / c.file));
  ASSERT_FALSE(after.empty());
  write_all(sources / c.file, after);
  const auto image = dir_ / "roster.img";
  const auto err = dir_ / "err.txt";
  ASSERT_EQ(retrace("build " + sources.string() + " -o " + image.string(), err.string()).exit_code, 0) << read_all(err);
  const std::string warnings = read_all(err);
  if (*c.warning) {
    std::string expected = c.warning;
    for (auto at = expected.find("{dir}"); at != std::string::npos; at = expected.find("{dir}")) {
      expected.replace(at, 5, (sources / "").string());
    }
    EXPECT_EQ(warnings, "retrace build: " + expected + "\n");
  } else {
    EXPECT_EQ(warnings, "");
  }
  const std::string bytes = read_all(image);
  std::string error;
  const auto assets = roster::unpack_assets({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, error);
  ASSERT_TRUE(assets) << error;
  c.expect(*assets);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangedRosterSources, ::testing::ValuesIn(kChangedRosters),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RetraceRoster, EveryProblemOfOneBuildIsReportedInOneRun) {
  const auto sources = dir_ / "sources";
  ASSERT_EQ(retrace("export roster " + sources.string()).exit_code, 0);
  write_all(sources / "roster.toml", replace_once(read_all(sources / "roster.toml"), "'#' = [16, 29, 0, 20]", "'#' = [16, 29, 0, 25]"));
  // Too wide, and with a character outside the code page and one without a glyph.
  write_all(sources / "names.txt", first_name(read_all(sources / "names.txt"), std::string(12, 'W') + "\u20ac~"));
  write_all(sources / "picture.png", truecolor_picture(false));
  const auto image = dir_ / "roster.img";
  const auto err = dir_ / "err.txt";
  EXPECT_EQ(retrace("build " + sources.string() + " -o " + image.string(), err.string()).exit_code, 1);
  const std::string problems = read_all(err);
  const std::string names = (sources / "names.txt").string(), toml = (sources / "roster.toml").string();
  for (const std::string& expected :
       {names + ":1:13: U+20AC '\u20ac' is no character of code page 437",
        names + ":1:14: U+007E '~' has no glyph in the font sheet",
        names + ":1: this text is 334 pixels wide, 14 more than the 320-pixel line holds",
        toml + ":" + std::to_string(line_of(read_all(sources / "roster.toml"), "'#' = [")) +
            ":7: glyph_table[2] (code 35 '#'): is 26 rows tall",
        toml + ":10:8: " + (sources / "picture.png").string() + ": no pixel of rows 49..169"}) {
    EXPECT_NE(problems.find("retrace build: " + expected), std::string::npos) << expected << "\n" << problems;
  }
  EXPECT_EQ(std::count(problems.begin(), problems.end(), '\n'), 5) << problems;
  EXPECT_FALSE(fs::exists(image));
}

// A roster image is not refused for a picture that hides every name, as its sources are, but
// check says so.
TEST_F(RetraceRoster, CheckWarnsOfAnImageWhosePictureHidesTheNames) {
  const auto image = dir_ / "roster.img";
  const auto embedded = roster::builtin_asset_bytes();
  std::string bytes(embedded.begin(), embedded.end());
  const std::size_t picture_at = 16 + 768;
  for (std::size_t i = 49 * 320; i < 170 * 320; ++i) {
    if (bytes[picture_at + i] == 0) bytes[picture_at + i] = 1;
  }
  write_all(image, bytes);
  const auto err = dir_ / "err.txt";
  const auto r = retrace("check " + image.string(), err.string());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, image.string() + ": roster image, valid: glyph sheet of 23052 bytes, twelve texts\n");
  EXPECT_EQ(read_all(err), "retrace check: " + image.string() + ": warning: no pixel of rows 49..169, where the names "
                           "rise, has colour 0, so no name would ever show: the names show only through the picture's "
                           "colour-0 pixels\n");
}

TEST_F(RetraceRoster, KeyEndsTheShowAndIsLeftInTheBuffer) {
  const auto trace = dir_ / "t.jsonl";
  const auto r = retrace("capture roster --frames 400 --key 5:a --trace " + trace.string());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  const std::string text = read_all(trace);
  const auto last = text.substr(text.rfind("{\"end\""));
  EXPECT_NE(last.find("\"end\":\"exit\",\"exit_code\":0"), std::string::npos) << last;
  EXPECT_NE(last.find("\"keys_left\":[[30,97]]"), std::string::npos) << last;
}

TEST_F(RetraceRoster, TooSmallHeapGivesRuntimeError203) {
  const auto r = retrace("capture roster --frames 50 --heap 100000");
  EXPECT_EQ(r.exit_code, 203);
  EXPECT_NE(r.out.find("Runtime error 203"), std::string::npos) << r.out;
}

TEST_F(RetraceRoster, RawExportWritesEveryAssetInItsForm) {
  const auto out = dir_ / "assets";
  ASSERT_EQ(retrace("export roster --raw " + out.string()).exit_code, 0);
  const auto& a = roster::builtin_assets();
  const auto as_string = [](const auto& bytes) { return std::string(bytes.begin(), bytes.end()); };
  EXPECT_EQ(read_all(out / "palette.pal"), as_string(a.palette));
  EXPECT_EQ(read_all(out / "picture.raw"), as_string(a.picture));
  EXPECT_EQ(read_all(out / "glyph_table.bin"), as_string(a.glyph_table));
  std::string sheet = as_string(a.glyph_sheet);
  sheet.resize(64'000, '\0');
  EXPECT_EQ(read_all(out / "glyph_sheet.raw"), sheet);
  const std::size_t sprite_sizes[3] = {2914, 1682, 1404};
  for (int k = 0; k < 3; ++k) {
    const auto sprite = read_all(out / ("sprite" + std::to_string(k + 1) + ".raw"));
    EXPECT_EQ(sprite.size(), sprite_sizes[k]);
    EXPECT_EQ(sprite, as_string(a.sprites[static_cast<std::size_t>(k)]));
  }
  std::string names;
  for (const auto& t : a.name_texts) names += static_cast<char>(t.size()) + as_string(t);
  EXPECT_EQ(read_all(out / "names.bin"), names);
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 8);
}

TEST_F(RetraceRoster, ExportOntoAFileFailsWithOneLineAndWritesNothing) {
  const auto file = dir_ / "taken";
  std::ofstream(file) << "x";
  const auto err = dir_ / "err.txt";
  const auto r = retrace("export roster " + file.string(), err.string());
  EXPECT_NE(r.exit_code, 0);
  const std::string message = read_all(err);
  EXPECT_EQ(message, "retrace export roster: cannot write into " + file.string() + ": it exists and is not a folder\n");
  EXPECT_EQ(read_all(file), "x");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // taken, err.txt
}

}  // namespace
