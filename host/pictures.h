// Frames as pictures to share: PNG files and an animated GIF, in the DAC's colours, at 4:3.
//
// The base size is 960 x 720, the window's own size, `scale` times. It keeps every dot of
// both screens the VGA draws: mode 13h's 320 pixels become exactly three columns each, text
// mode's 720 dots one or two columns (each cell 12 wide). The 400 scan lines map onto the
// output rows by nearest neighbour, each 1.8 x scale high.
#pragma once

#include <gif_lib.h>

#include <string>
#include <vector>

#include "host/capture.h"
#include "io/output_file.h"

namespace host {

struct PictureSize {
  int width;
  int height;
};
PictureSize picture_size(int scale);

// Scales the screen (either width) to the picture size by nearest neighbour.
void scale_to_picture(const hw::ScreenImage& screen, int scale, std::vector<hw::u8>& out);

// Writes an 8-bit indexed PNG through a temporary file; throws SinkFailure when the file
// cannot be written.
void write_indexed_png(const std::string& path, const std::vector<hw::u8>& pixels, PictureSize size,
                       const std::array<hw::u8, 768>& rgb);

// NNNNNN.png per frame.
class PngSink : public FrameSink {
 public:
  PngSink(std::string directory, int scale) : directory_(std::move(directory)), scale_(scale) {}
  void frame(const hw::Frame& frame, const std::vector<hw::u8>& screen) override;

 private:
  std::string directory_;
  int scale_;
  hw::ScreenImage screen_;
  std::vector<hw::u8> picture_;
};

// One animated GIF. GIF players cannot show frames faster than 50 a second, so a frame that
// comes less than 20 ms after the last one written is merged into the next.
class GifSink : public FrameSink {
 public:
  // `inputs` (optional): files the GIF must not replace.
  GifSink(std::string path, int scale, const io::InputsRead* inputs = nullptr);
  ~GifSink() override;
  void frame(const hw::Frame& frame, const std::vector<hw::u8>& screen) override;
  void finish() override;

 private:
  void write_pending(int delay_cs);

  std::string path_;
  int scale_;
  PictureSize size_;
  std::unique_ptr<io::OutputFile> out_;  // giflib writes through it; renamed into place by finish()
  GifFileType* gif_ = nullptr;
  hw::ScreenImage screen_;
  std::vector<hw::u8> pending_, previous_;
  std::array<hw::u8, 768> pending_rgb_{}, previous_rgb_{}, global_rgb_{};
  bool have_pending_ = false;
  bool have_previous_ = false;
  hw::u64 pending_t_ns_ = 0;
  hw::u64 written_cs_ = 0;  // time written so far, in centiseconds
  hw::u64 first_t_ns_ = 0;
};

}  // namespace host
