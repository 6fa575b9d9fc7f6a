// Frames as a video file at the display's own rate, every frame exactly once.
//
//   .mp4   H.264 in 4:2:0 for sharing; with --lossless H.264 in RGB (4:4:4) at QP 0
//   .webm  VP9 in 4:2:0 for sharing;   with --lossless VP9 in RGB, lossless mode
//   .mkv   only with --lossless: FFV1 in RGB, for archiving
//
// The frame period is the display's, 800 x 449 dots at 25.175 MHz, as an exact fraction of a
// second. Frames are scaled by nearest neighbour, so every screen pixel stays a sharp block,
// and shown at 4:3 whatever the stored size (the container's sample aspect ratio says so).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/capture.h"
#include "hw/profile.h"
#include "io/output_file.h"

namespace host {

struct VideoSettings {
  std::string path;
  int width = 1280;
  int height = 960;
  bool lossless = false;
};

// What is wrong with these settings, as one line, or nothing when a file can be made.
std::optional<std::string> video_settings_error(const VideoSettings& settings);

// "WxH" (such as 1280x960) into `settings`; an error line when the text is not a usable size.
std::optional<std::string> parse_video_size(const std::string& text, VideoSettings& settings);

// A frame period in seconds as a reduced fraction.
struct FramePeriod {
  long long num, den;
};
FramePeriod frame_period(const hw::MachineProfile& display);

// Output column x shows source column x * source_width / width, output row y source row
// y * source_height / height.
void scale_nearest(const hw::u8* source, int source_width, int source_height, int width, int height,
                   std::vector<hw::u8>& out);

class VideoSink : public FrameSink {
 public:
  // Opens the output (a temporary file next to settings.path, or a pipe or device straight
  // through); throws SinkFailure when it cannot. The settings must have passed
  // video_settings_error(). `inputs` (optional): files the video must not replace.
  VideoSink(const VideoSettings& settings, const hw::MachineProfile& display, const io::InputsRead* inputs = nullptr);
  // Without finish() the temporary file is removed and settings.path is left as it was.
  ~VideoSink() override;
  void frame(const hw::Frame& frame, const std::vector<hw::u8>& screen) override;
  bool reads_dump() const override { return false; }  // draws from Frame::picture
  // Drains the encoder, finishes the file and puts it in place; throws SinkFailure.
  void finish() override;

  struct Encoder;

 private:
  std::unique_ptr<Encoder> encoder_;
};

}  // namespace host
