// SPDX-License-Identifier: GPL-3.0-or-later
// Frames as pictures to share: PNG files and an animated GIF, in the DAC's colours, at 4:3.
//
// The base size is 960 x 720, the window's own size, `scale` times. It keeps every dot of
// both screens the VGA draws: mode 13h's 320 pixels become exactly three columns each, text
// mode's 720 dots one or two columns (each cell 12 wide). The 400 scan lines map onto the
// output rows by nearest neighbour, each 1.8 x scale high.
#pragma once

#include <gif_lib.h>

#include <optional>
#include <string>
#include <vector>

#include "host/capture.h"
#include "hw/vga/geometry.h"
#include "host/one_frame_change.h"
#include "host/gif_colours.h"
#include "io/output_file.h"

namespace host {

struct PictureSize {
  int width;
  int height;
};
PictureSize picture_size(int scale);
// --scale: a whole number 1..8, or a fraction below 1 (2/3, or 0.5) down to 1/3, for pictures
// smaller than the window's: 960 x 720 times it, the width rounded to a multiple of 4. 2/3 is
// 640 x 480, which keeps every mode 13h pixel (two columns each); 1/3 is 320 x 240, the
// screen's own 320 columns with its 200 pixel rows at 4:3 in square pixels (every fifth row
// twice). Reads `text` into `size`; or the one line that says what is wrong with it.
std::optional<std::string> parse_picture_scale(const std::string& text, PictureSize& size);

// Sizes a GIF may be made at, for sharing where files must stay small. Any 4:3 size from
// 320 x 240 to 7680 x 5760 with a width that is a multiple of 4: below 960 x 720 neighbouring
// columns and scan lines merge by nearest neighbour (640 x 480 keeps every mode 13h pixel, two
// columns each, but drops one text-mode dot in nine). Or 320 x 200, the mode 13h screen pixel
// for pixel (every other scan line), stored with the pixel aspect ratio that shows it at 4:3
// in the players that honour it.
constexpr PictureSize kNativeGifSize{hw::kGraphicsImageWidth, hw::kFrameRows};
// Reads `text` (WIDTHxHEIGHT) into `size`; or the one line that says what is wrong with it.
std::optional<std::string> parse_gif_size(const std::string& text, PictureSize& size);

// Scales the screen (either width) to the picture size by nearest neighbour.
void scale_to_picture(const hw::ScreenImage& screen, PictureSize size, std::vector<hw::u8>& out);
inline void scale_to_picture(const hw::ScreenImage& screen, int scale, std::vector<hw::u8>& out) {
  scale_to_picture(screen, picture_size(scale), out);
}

// Writes an 8-bit indexed PNG into `out` and commits it; throws SinkFailure (naming `shown_as`)
// when it cannot be written.
void write_indexed_png(io::OutputFile out, const std::string& shown_as, const std::vector<hw::u8>& pixels,
                       PictureSize size, const std::array<hw::u8, 768>& rgb);

// NNNNNN.png per frame, and final.png for the screen the program left behind, in a folder that
// finish() puts in place.
class PngSink : public FrameSink {
 public:
  PngSink(io::OutputFolder folder, PictureSize size) : folder_(std::move(folder)), size_(size) {}
  void frame(const hw::Frame& frame, const std::vector<hw::u8>& screen) override;
  bool reads_dump() const override { return false; }  // draws from Frame::picture
  // `left`: hw::Machine::screen_as_left() once the run is over.
  void write_final(const hw::Frame& left);
  void finish() override;

 private:
  void write(const hw::Frame& frame, const std::string& name);
  io::OutputFolder folder_;
  PictureSize size_;
  hw::ScreenImage screen_;
  std::vector<hw::u8> picture_;
};

// One animated GIF. GIF players cannot show frames faster than 50 a second, so a frame that
// comes less than 20 ms after the last one written is merged into the next: the GIF shows the
// later one. A frame that holds a one-frame change (see host/one_frame_change.h) is not merged
// away: it is written for 2 cs, unless the GIF already runs ahead of the show, and the frames
// after it merge until the GIF is back in step. Every GIF frame starts less than 2 cs from the
// time its frame was on screen, and the whole GIF lasts as long as the frames it was given.
class GifSink : public FrameSink {
 public:
  // `size`: picture_size(scale) or one parse_gif_size accepts. `inputs` (optional): files the
  // GIF must not replace. `most_colours` (2..256): fewer than 256 bring each frame's colours
  // down to that many (host/gif_colours.h).
  GifSink(std::string path, PictureSize size, const io::InputsRead* inputs = nullptr,
          int most_colours = kGifMostColours);
  ~GifSink() override;
  void frame(const hw::Frame& frame, const std::vector<hw::u8>& screen) override;
  bool reads_dump() const override { return false; }  // draws from Frame::picture
  void finish() override;

  using Shown = ShownScreen;

 private:
  // Picture pixels [left, right] x [top, bottom].
  struct Area {
    int left, top, right, bottom;
  };
  void merge(const Shown& shown, bool one_frame_change);
  void write_pending(int delay_cs);
  void write_screen_description(const std::array<hw::u8, 768>& rgb);
  Area changed_area() const;
  void write_image(const Area& area, const std::array<hw::u8, 768>& rgb, int delay_cs);
  // The indices of the pixels in `area` that show another colour than the last frame's
  // (`now`, `was`: the two frames' colours as numbers).
  std::array<bool, 256> changed_indices(const Area& area, const std::array<hw::u32, 256>& now,
                                        const std::array<hw::u32, 256>& was, bool same_colours) const;
  // see_through_ in `area`: the picture, with `see_through` where the canvas already shows it.
  void fill_see_through(const Area& area, const std::array<hw::u32, 256>& now, const std::array<hw::u32, 256>& was,
                        bool same_colours, hw::u8 see_through);
  // The image's control block, descriptor (with a table of its own when `own_colours`) and rows.
  void put_image(const Area& area, const std::array<hw::u8, 768>& rgb, int delay_cs, int transparent, bool own_colours);

  std::string path_;
  PictureSize size_;
  std::optional<GifColours> fewer_colours_;  // with --gif-colors below 256
  int table_size_ = 256;                     // entries in each colour table
  hw::ScreenImage reduced_screen_;           // the pending screen in fewer colours
  std::unique_ptr<io::OutputFile> out_;  // giflib writes through it; renamed into place by finish()
  GifFileType* gif_ = nullptr;
  // The last two frames given and a spare: each frame is merged once the next is in.
  Shown before_, held_, spare_;
  int frames_given_ = 0;
  Shown pending_;
  bool have_pending_ = false;
  bool pending_is_change_ = false;
  std::vector<hw::u8> picture_, previous_;
  std::vector<hw::u8> see_through_;  // picture_ with the pixels the canvas already shows made transparent
  std::array<hw::u8, 768> picture_rgb_{};  // the colours of picture_'s indices
  std::array<hw::u8, 768> previous_rgb_{}, global_rgb_{};
  bool have_previous_ = false;
  hw::u64 written_cs_ = 0;  // time written so far, in centiseconds: where the pending frame starts
  hw::u64 first_t_ns_ = 0;
};

}  // namespace host
