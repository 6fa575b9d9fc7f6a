// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/video_settings.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace host {

std::optional<VideoContainer> video_container_of(const std::string& path) {
  auto ends_with = [&](const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (path.size() <= n) return false;
    for (std::size_t i = 0; i < n; ++i) {
      if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != suffix[i]) return false;
    }
    return true;
  };
  if (ends_with(".mp4")) return VideoContainer::mp4;
  if (ends_with(".webm")) return VideoContainer::webm;
  if (ends_with(".mkv")) return VideoContainer::mkv;
  return std::nullopt;
}

namespace {

constexpr int kMinSide = 16;
constexpr int kMaxSide = 8192;

}  // namespace

std::optional<std::string> video_settings_error(const VideoSettings& settings) {
  const auto container = video_container_of(settings.path);
  if (!container) {
    return "--video " + settings.path + ": the name must end in .mp4 (H.264), .webm (VP9) or .mkv (FFV1, with --lossless)";
  }
  if (*container == VideoContainer::mkv && !settings.lossless) {
    return "--video " + settings.path + ": .mkv holds the lossless FFV1 stream; add --lossless, or use .mp4 or .webm";
  }
  if (settings.width < kMinSide || settings.height < kMinSide || settings.width > kMaxSide ||
      settings.height > kMaxSide || settings.width % 2 || settings.height % 2) {
    return "--video-size " + std::to_string(settings.width) + "x" + std::to_string(settings.height) +
           ": width and height must be even numbers from " + std::to_string(kMinSide) + " to " + std::to_string(kMaxSide);
  }
  return std::nullopt;
}

std::optional<std::string> parse_video_size(const std::string& text, VideoSettings& settings) {
  unsigned width = 0, height = 0;
  char separator = 0, tail = 0;
  if (std::sscanf(text.c_str(), "%5u%c%5u%c", &width, &separator, &height, &tail) != 3 || (separator != 'x' && separator != 'X') ||
      text.find_first_not_of("0123456789xX") != std::string::npos) {
    return "--video-size " + text + ": expected WIDTHxHEIGHT, such as 1280x960";
  }
  settings.width = static_cast<int>(width);
  settings.height = static_cast<int>(height);
  VideoSettings checked = settings;
  checked.path = "check.mp4";
  checked.lossless = true;
  return video_settings_error(checked);
}

FramePeriod frame_period(const hw::MachineProfile& display) {
  const long long dots = static_cast<long long>(display.dots_per_line) * display.lines_per_frame;
  const auto clock = static_cast<long long>(display.dot_clock_hz);
  const long long divisor = std::gcd(dots, clock);
  return {dots / divisor, clock / divisor};
}

void scale_nearest(const hw::u8* source, int source_width, int source_height, int width, int height,
                   std::vector<hw::u8>& out) {
  out.resize(std::size_t(width) * height);
  std::vector<int> columns(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) columns[x] = static_cast<int>(static_cast<long long>(x) * source_width / width);
  for (int y = 0; y < height; ++y) {
    const hw::u8* line = source + std::size_t(static_cast<long long>(y) * source_height / height) * source_width;
    hw::u8* row = out.data() + std::size_t(y) * width;
    for (int x = 0; x < width; ++x) row[x] = line[columns[x]];
  }
}

}  // namespace host
