// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <string>
#include <vector>

#include "host/capture.h"
#include "host/video_settings.h"
#include "hw/profile.h"
#include "io/output_file.h"

namespace host {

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
