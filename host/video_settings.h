// SPDX-License-Identifier: GPL-3.0-or-later
// What a video capture is asked for, checked before anything is opened: the file's kind
// from its name, the stored size, and the frame period. No libav here: the encoder itself
// (host/video.h) is loaded only when a video is made.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hw/profile.h"

namespace host {

struct VideoSettings {
  std::string path;
  int width = 1280;
  int height = 960;
  bool lossless = false;
};

enum class VideoContainer { mp4, webm, mkv };

// The container that the file name's ending asks for (any case), or nothing.
std::optional<VideoContainer> video_container_of(const std::string& path);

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

}  // namespace host
