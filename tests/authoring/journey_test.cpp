// SPDX-License-Identifier: GPL-3.0-or-later
// What a new user does, end to end through the retrace tool: a show from `retrace new` and a
// roster from `retrace export roster`, each on a truecolor picture of their own, built and
// captured; in the captured frames the scroll text and the names must stand out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "authoring/png_reader.h"
#include "intro/colour_difference.h"
#include "intro/image_file.h"
#include "roster/assets.h"
#include "tests/authoring/tool_run.h"

namespace authoring_test {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kWidth = 320, kHeight = 200, kScanLines = 400;

using Rgb = std::array<int, 3>;

// A picture such as an author brings, made up here: a vertical gradient from `top` to
// `bottom`, a pale glow up on the left and noise on every pixel, so that the quantiser has
// use for every entry it may take. 8-bit RGB, three bytes a pixel.
std::vector<unsigned char> own_picture(const Rgb& top, const Rgb& bottom, unsigned seed) {
  std::vector<unsigned char> rgb(kWidth * kHeight * 3);
  unsigned noise = seed;
  for (unsigned i = 0; i < kWidth * kHeight; ++i) {
    noise = noise * 1103515245u + 12345u;
    const int grain = static_cast<int>((noise >> 16) % 37) - 18;
    const int x = static_cast<int>(i % kWidth), y = static_cast<int>(i / kWidth);
    const int glow = std::max(0, 160 - ((x - 90) * (x - 90) + (y - 60) * (y - 60)) / 40);
    for (unsigned k = 0; k < 3; ++k) {
      const int c = top[k] + (bottom[k] - top[k]) * y / static_cast<int>(kHeight - 1) + glow + grain;
      rgb[i * 3 + k] = static_cast<unsigned char>(std::clamp(c, 0, 255));
    }
  }
  return rgb;
}

struct Frame {
  std::string screen;  // 400 scan lines of 320 palette indices
  std::string dac;     // 256 x (r, g, b), 6-bit

  intro::Lab lab(unsigned entry) const {
    return intro::lab_of_dac(reinterpret_cast<const unsigned char*>(&dac[entry * 3]));
  }
  unsigned char at(unsigned x, unsigned line) const { return static_cast<unsigned char>(screen[line * kWidth + x]); }
};

Frame dumped_frame(const fs::path& dump, unsigned number) {
  std::string name = std::to_string(number);
  name.insert(0, 6 - name.size(), '0');
  return {read_text(dump / (name + ".scr")), read_text(dump / (name + ".dac"))};
}

// How the ink pixels of scan lines first_line..end_line-1 stand out: from entry 0 (the
// intro's band, the roster's see-through black), which they are drawn over, and from the
// picture around them, the first pixel above and below each that is neither ink nor entry 0.
// The least difference of each kind, and where the least from the picture lies.
struct InkContrast {
  unsigned pixels = 0;
  std::array<bool, kWidth> inked_columns{};
  double least_from_black = std::numeric_limits<double>::infinity();
  double least_from_picture = std::numeric_limits<double>::infinity();
  unsigned worst_x = 0, worst_line = 0;
};

InkContrast ink_contrast(const Frame& frame, const std::array<bool, 256>& ink, unsigned first_line, unsigned end_line) {
  InkContrast c;
  const intro::Lab black = frame.lab(0);
  const auto ink_or_black = [&](unsigned x, int line) {
    const unsigned char entry = frame.at(x, static_cast<unsigned>(line));
    return ink[entry] || entry == 0;
  };
  for (unsigned line = first_line; line < end_line; ++line) {
    for (unsigned x = 0; x < kWidth; ++x) {
      const unsigned char entry = frame.at(x, line);
      if (!ink[entry]) continue;
      ++c.pixels;
      c.inked_columns[x] = true;
      const intro::Lab own = frame.lab(entry);
      c.least_from_black = std::min(c.least_from_black, intro::delta_e_2000(own, black));
      for (const int step : {-1, 1}) {
        int l = static_cast<int>(line);
        while (l >= 0 && l < int{kScanLines} && ink_or_black(x, l)) l += step;
        if (l < 0 || l >= int{kScanLines}) continue;
        const double difference = intro::delta_e_2000(own, frame.lab(frame.at(x, static_cast<unsigned>(l))));
        if (difference < c.least_from_picture) {
          c.least_from_picture = difference;
          c.worst_x = x, c.worst_line = line;
        }
      }
    }
  }
  return c;
}

// CIEDE2000 of 10 and more tells two colours apart at a glance.
constexpr double kClearlyApart = 10;

// retrace new, then the new user's first change: a truecolor picture of their own in place of
// picture.png, with the path.txt that retrace new wrote. It builds without a word, the picture
// keeps out of the font's entries, and in frames of the scroll text under way the text's
// pixels stand clearly apart from the band they are drawn on and from the picture around it.
TEST(Journey, ANewShowOnATruecolorPictureOfItsOwnShowsItsScrollText) {
  const ScratchDir dir;
  ASSERT_EQ(run_retrace({"new", "mine"}, dir.path()).exit_code, 0);
  // A sky: blue at the top to a dusky rose at the bottom, where the text runs.
  ASSERT_EQ(authoring::write_png((dir.path() / "mine/picture.png").string(), kWidth, kHeight,
                                 own_picture({40, 60, 220}, {190, 160, 154}, 12345), nullptr),
            "");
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

  // The text comes in from the right at a pixel a frame: it runs along two thirds of the path
  // in frame 300, along all of it in frame 500.
  for (const unsigned number : {300u, 400u, 500u}) {
    const Frame frame = dumped_frame(dir.path() / "frames", number);
    ASSERT_EQ(frame.screen.size(), kWidth * kScanLines);
    ASSERT_EQ(frame.dac.size(), 768u);
    const InkContrast text = ink_contrast(frame, ink, 0, kScanLines);
    EXPECT_GT(text.pixels, 200u) << "frame " << number;  // two scan lines a pixel: a dozen letters and more
    EXPECT_GE(text.least_from_black, kClearlyApart) << "frame " << number;
    EXPECT_GE(text.least_from_picture, kClearlyApart)
        << "frame " << number << " at x " << text.worst_x << ", scan line " << text.worst_line;
  }
}

// The entries the roster's names can show in: every ink colour of the glyph sheet, inside its
// boxes, with the seven darker shades the names take near the ends of their way up.
std::array<bool, 256> roster_ink(const roster::RosterAssets& assets) {
  std::array<bool, 256> ink{};
  for (std::size_t k = 0; k < roster::kGlyphCount; ++k) {
    const roster::GlyphBox box = roster::glyph_box(assets.glyph_table, k);
    for (std::size_t y = box.y0; y <= box.y1; ++y) {
      for (std::size_t x = box.x0; x < box.x1 && y * kWidth + x < assets.glyph_sheet.size(); ++x) {
        const unsigned c = assets.glyph_sheet[y * kWidth + x];
        if (c == 0) continue;
        for (unsigned e = c; e < c + roster::kShadeSteps && e < 256; ++e) ink[e] = true;
      }
    }
  }
  return ink;
}

// retrace export roster, then the author's own picture and names: a truecolor picture with a
// black window where the names rise (they show only through colour 0), and names in small and
// accented letters. The build says once that those show as capitals, and in frames with a
// name half way up, every letter of it shows, in pixels that stand clearly apart from the
// black they rise over and from the picture around the window.
TEST(Journey, AnExportedRosterOnATruecolorPictureOfItsOwnShowsItsAccentedNames) {
  const ScratchDir dir;
  ASSERT_EQ(run_retrace({"export", "roster", "mine"}, dir.path()).exit_code, 0);
  // A sunset, orange at the top to brick at the bottom, and black in rows 50..169, columns
  // 16..303.
  std::vector<unsigned char> rgb = own_picture({226, 128, 60}, {120, 40, 40}, 777);
  for (unsigned y = 50; y < 170; ++y) std::fill_n(&rgb[(y * kWidth + 16) * 3], 288 * 3, 0);
  ASSERT_EQ(authoring::write_png((dir.path() / "mine/picture.png").string(), kWidth, kHeight, rgb, nullptr), "");
  write_text(dir.path() / "mine/names.txt",
             "our own lamp room\n"
             "Zo\u00eb \u00c4mberlin\n"
             "Caf\u00e9 No\u00ebl\n"
             "brasswire\n"
             "\u00c9lo\u00efse Quillfern\n"
             "moth 77\n"
             "\u00d1andu Kettleby\n"
             "Orrin T\u00e5llowmere\n"
             "glimmerjack\n"
             "\u00dcrsel Fernlatch\n"
             "J\u00fcno Sootfall\n"
             "\u00c0d\u00e9 Driftcoil\n");
  const ToolRun built = run_retrace({"build", "mine/roster.toml", "-o", "r.img"}, dir.path());
  ASSERT_EQ(built.exit_code, 0) << built.err;
  EXPECT_EQ(std::count(built.err.begin(), built.err.end(), '\n'), 1) << built.err;
  EXPECT_EQ(built.err.rfind("retrace build: mine/names.txt: warning: small letters show as capitals", 0), 0u)
      << built.err;
  const ToolRun captured = run_retrace({"capture", "roster", "--image", "r.img", "--frames", "282", "--dump", "frames"},
                                       dir.path());
  ASSERT_EQ(captured.exit_code, 0) << captured.err;

  const std::string bytes = read_text(dir.path() / "r.img");
  std::string error;
  const auto assets = roster::unpack_assets({reinterpret_cast<const hw::u8*>(bytes.data()), bytes.size()}, error);
  ASSERT_TRUE(assets) << error;
  const std::array<bool, 256> ink = roster_ink(*assets);
  // A name rises about a row a frame from row 150 to row 40, then the next one starts. These
  // frames show the first three half way up, clear of the darker shades at the ends of the
  // way, each in the capitals the build folded it to.
  const struct {
    unsigned frame;
    std::string shows;
  } kFrames[] = {{60, "OUR OWN LAMP ROOM"}, {170, "ZOE AMBERLIN"}, {281, "CAFE NOEL"}};
  for (const auto& [number, shows] : kFrames) {
    const Frame frame = dumped_frame(dir.path() / "frames", number);
    ASSERT_EQ(frame.screen.size(), kWidth * kScanLines);
    ASSERT_EQ(frame.dac.size(), 768u);
    // The rows the names pass, 49..170, two scan lines each.
    const InkContrast name = ink_contrast(frame, ink, 2 * 49, 2 * 171);
    // Every letter shows: ink in the columns of each glyph, laid out as the renderer centres
    // the text. A letter the build let through as a small one would be a gap.
    const std::span<const hw::u8> codes{reinterpret_cast<const hw::u8*>(shows.data()), shows.size()};
    int x = roster::kLineWidth / 2 - roster::text_width(assets->glyph_table, codes) / 2;
    for (std::size_t i = 0; i < shows.size(); ++i) {
      const int end = x + roster::glyph_advance(assets->glyph_table, codes[i]);
      const auto column = [&](int at) { return name.inked_columns.begin() + std::clamp(at, 0, int{kWidth}); };
      if (shows[i] != ' ') {
        EXPECT_TRUE(std::find(column(x), column(end), true) != column(end))
            << "frame " << number << ": no ink for '" << shows[i] << "' of " << shows << " in columns " << x << ".."
            << end - 1;
      }
      x = end;
    }
    EXPECT_GE(name.least_from_black, kClearlyApart) << "frame " << number;
    EXPECT_GE(name.least_from_picture, kClearlyApart)
        << "frame " << number << " at x " << name.worst_x << ", scan line " << name.worst_line;
  }
}

}  // namespace
}  // namespace authoring_test
