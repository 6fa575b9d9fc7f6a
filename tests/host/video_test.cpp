// SPDX-License-Identifier: GPL-3.0-or-later
// Videos from retrace capture, decoded again with libavcodec: every frame once, at the
// display's 70.086 Hz, looking like the same frames of --dump scaled by nearest neighbour;
// lossless ones exactly.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/devices.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int exit_code;
  std::string err;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An RGB picture, 3 bytes a pixel.
struct Rgb {
  int width = 0, height = 0;
  std::vector<unsigned char> bytes;
};

// Frame n of a --dump folder (mode 13h: 400 scan lines of 320 DAC indices, and the DAC),
// scaled by nearest neighbour to width x height in 8-bit colours.
Rgb scaled_dump_frame(const fs::path& dump, int n, int width, int height) {
  char name[32];
  std::snprintf(name, sizeof name, "%06d", n);
  const std::string lines = read_file(dump / (std::string(name) + ".scr"));
  const std::string dac = read_file(dump / (std::string(name) + ".dac"));
  Rgb out;
  if (lines.size() != 320u * 400 || dac.size() != 768) return out;
  out.width = width;
  out.height = height;
  out.bytes.resize(std::size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto index = static_cast<unsigned char>(lines[std::size_t(y * 400 / height) * 320 + std::size_t(x * 320 / width)]);
      for (int c = 0; c < 3; ++c) {
        out.bytes[(std::size_t(y) * width + x) * 3 + c] = static_cast<unsigned char>(static_cast<unsigned char>(dac[index * 3u + c]) * 255 / 63);
      }
    }
  }
  return out;
}

struct DecodedFrame {
  double t_seconds;
  std::int64_t pts;
  Rgb rgb;
};

struct Decoded {
  std::string codec;
  AVRational time_base{}, frame_rate{}, sample_aspect{};
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  std::vector<DecodedFrame> frames;
};

// YUV frames go to RGB through libswscale with the colours the stream says it holds; RGB
// frames (the lossless streams) are only reordered.
Rgb to_rgb(const AVFrame* frame) {
  Rgb out{frame->width, frame->height, std::vector<unsigned char>(std::size_t(frame->width) * frame->height * 3)};
  const auto format = AVPixelFormat(frame->format);
  if (format == AV_PIX_FMT_GBRP) {
    for (int y = 0; y < frame->height; ++y) {
      for (int x = 0; x < frame->width; ++x) {
        unsigned char* p = &out.bytes[(std::size_t(y) * frame->width + x) * 3];
        p[0] = frame->data[2][y * frame->linesize[2] + x];
        p[1] = frame->data[0][y * frame->linesize[0] + x];
        p[2] = frame->data[1][y * frame->linesize[1] + x];
      }
    }
    return out;
  }
  if (format == AV_PIX_FMT_BGR0 || format == AV_PIX_FMT_BGRA) {
    for (int y = 0; y < frame->height; ++y) {
      for (int x = 0; x < frame->width; ++x) {
        const unsigned char* s = &frame->data[0][y * frame->linesize[0] + 4 * x];
        unsigned char* p = &out.bytes[(std::size_t(y) * frame->width + x) * 3];
        p[0] = s[2];
        p[1] = s[1];
        p[2] = s[0];
      }
    }
    return out;
  }
  SwsContext* sws = sws_getContext(frame->width, frame->height, format, frame->width, frame->height, AV_PIX_FMT_RGB24,
                                   SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  if (!sws) return {};
  const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
  sws_setColorspaceDetails(sws, sws_getCoefficients(space), frame->color_range == AVCOL_RANGE_JPEG,
                           sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  unsigned char* planes[1] = {out.bytes.data()};
  const int strides[1] = {frame->width * 3};
  sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
  sws_freeContext(sws);
  return out;
}

Decoded decode(const fs::path& path) {
  Decoded out;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) {
    avformat_close_input(&format);
    return out;
  }
  const AVStream* stream = format->streams[index];
  out.time_base = stream->time_base;
  out.frame_rate = stream->avg_frame_rate;
  out.sample_aspect = av_guess_sample_aspect_ratio(format, const_cast<AVStream*>(stream), nullptr);
  out.transfer = stream->codecpar->color_trc;
  out.matrix = stream->codecpar->color_space;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  out.codec = codec ? codec->name : "";
  AVCodecContext* context = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(context, stream->codecpar);
  avcodec_open2(context, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&] {
    while (avcodec_receive_frame(context, frame) == 0) {
      const std::int64_t pts = frame->best_effort_timestamp;
      out.frames.push_back({double(pts) * av_q2d(out.time_base), pts, to_rgb(frame)});
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) {
      avcodec_send_packet(context, packet);
      drain();
    }
    av_packet_unref(packet);
  }
  avcodec_send_packet(context, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return out;
}

double mean_error(const Rgb& a, const Rgb& b, const std::vector<std::size_t>* only = nullptr) {
  if (a.bytes.size() != b.bytes.size() || a.bytes.empty()) return 1e9;
  double sum = 0;
  std::size_t count = 0;
  auto add = [&](std::size_t pixel) {
    for (int c = 0; c < 3; ++c) sum += std::abs(int(a.bytes[pixel * 3 + c]) - int(b.bytes[pixel * 3 + c]));
    count += 3;
  };
  if (only) {
    for (const std::size_t p : *only) add(p);
  } else {
    for (std::size_t p = 0; p < a.bytes.size() / 3; ++p) add(p);
  }
  return count ? sum / double(count) : 0;
}

// The display's frame period, 800 x 449 dots at 25.175 MHz, reduced.
constexpr std::int64_t kPeriodNum = 1796, kPeriodDen = 125875;

struct VideoCase {
  const char* file;
  bool lossless;
  const char* codec;
};

void PrintTo(const VideoCase& c, std::ostream* out) { *out << c.file << (c.lossless ? " --lossless" : ""); }

// A scratch folder of the test's own (tests run side by side), and the tool run in it.
template <class Base>
class ScratchFolderTest : public Base {
 protected:
  void make_folder(const std::string& name) {
    dir_ = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Result retrace(const std::string& arguments) {
    const char* bin = std::getenv("RETRACE_BIN");
    const std::string err = (dir_ / "stderr").string();
    const std::string command = "cd " + dir_.string() + " && " + fs::absolute(bin ? bin : "build/bin").string() +
                                "/retrace " + arguments + " >/dev/null 2>" + err;
    const int status = std::system(command.c_str());
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(err)};
    fs::remove(dir_ / "stderr");
    return r;
  }

  fs::path dir_;
};

class VideoCapture : public ScratchFolderTest<testing::TestWithParam<VideoCase>> {
 protected:
  void SetUp() override { make_folder("retrace-video-" + std::string(GetParam().file)); }
};

// The roster's first frames hold a bolt's flash: one frame, then the sky is back.
constexpr int kFrames = 42;

TEST_P(VideoCapture, HoldsEveryFrameOnceAtTheDisplaysRateLookingLikeThePictures) {
  const VideoCase& c = GetParam();
  const fs::path video = dir_ / c.file;
  const Result r = retrace("capture roster --frames " + std::to_string(kFrames) + " --dump " + (dir_ / "dump").string() +
                           " --trace " + (dir_ / "t.jsonl").string() + " --video " + video.string() +
                           (c.lossless ? " --lossless" : ""));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Only the finished file is there: the temporary one it was written as is gone.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
  std::vector<std::string> wanted{c.file, "dump", "t.jsonl"};
  std::sort(names.begin(), names.end());
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(names, wanted);

  const Decoded d = decode(video);
  EXPECT_EQ(d.codec, c.codec);
  ASSERT_EQ(d.frames.size(), std::size_t{kFrames});
  // 1280 x 960 is 4:3 already: square pixels (Matroska leaves a square pixel unstated, 0/1).
  EXPECT_TRUE(d.sample_aspect.num == 0 || av_cmp_q(d.sample_aspect, AVRational{1, 1}) == 0)
      << d.sample_aspect.num << "/" << d.sample_aspect.den;
  // What players are told: the 4:2:0 streams as BT.709 video, which they show unconverted
  // on an sRGB screen; the RGB archives as sRGB pictures.
  EXPECT_EQ(d.matrix, c.lossless ? AVCOL_SPC_RGB : AVCOL_SPC_BT709);
  EXPECT_EQ(d.transfer, c.lossless ? AVCOL_TRC_IEC61966_2_1 : AVCOL_TRC_BT709) << av_color_transfer_name(d.transfer);
  const bool exact_times = std::string(c.file).ends_with(".mp4");
  if (exact_times) {
    EXPECT_EQ(av_cmp_q(d.frame_rate, AVRational{int(kPeriodDen), int(kPeriodNum)}), 0);
  }

  // The frames' times as the capture gives them (microseconds, from the first frame).
  std::vector<double> trace_t;
  {
    std::ifstream trace(dir_ / "t.jsonl");
    std::string line;
    while (std::getline(trace, line)) {
      const auto at = line.find("\"t_us\":");
      if (at != std::string::npos) trace_t.push_back(std::stod(line.substr(at + 7)) * 1e-6);
    }
  }
  ASSERT_EQ(trace_t.size(), std::size_t{kFrames});

  std::vector<Rgb> pictures;
  for (int n = 0; n < kFrames; ++n) {
    pictures.push_back(scaled_dump_frame(dir_ / "dump", n, 1280, 960));
    ASSERT_EQ(pictures.back().width, 1280);
  }

  for (int n = 0; n < kFrames; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const DecodedFrame& f = d.frames[n];
    const double expected = double(n) * kPeriodNum / kPeriodDen;
    if (exact_times) {
      // pts x time base == n x 1796 / 125875 s, as exact fractions.
      EXPECT_EQ(f.pts * d.time_base.num * kPeriodDen, std::int64_t{n} * kPeriodNum * d.time_base.den);
    } else {
      // Matroska counts whole milliseconds.
      EXPECT_LE(std::abs(f.t_seconds - expected), 0.0005 + 1e-9);
    }
    EXPECT_LE(std::abs(f.t_seconds - (trace_t[n] - trace_t[0])), exact_times ? 2e-6 : 0.0005 + 2e-6);

    const double error = mean_error(f.rgb, pictures[n]);
    if (c.lossless) {
      EXPECT_EQ(error, 0.0);
    } else {
      // 4:2:0 colour alone, uncompressed, gives about 0.7 here.
      EXPECT_LT(error, 2.0);
    }
    // It is this frame, not a neighbour: no other picture near it matches better.
    for (int other : {n - 1, n + 1}) {
      if (other >= 0 && other < kFrames) {
        EXPECT_LE(error, mean_error(f.rgb, pictures[other]) + 1e-9) << "frame " << other;
      }
    }
  }

  // The flash: the frame in which the most pixels change and are back in the next one.
  int flash = -1;
  std::vector<std::size_t> flash_pixels;
  for (int n = 1; n + 1 < kFrames; ++n) {
    std::vector<std::size_t> pixels;
    const auto& a = pictures[n - 1].bytes;
    const auto& b = pictures[n].bytes;
    const auto& e = pictures[n + 1].bytes;
    for (std::size_t p = 0; p < a.size() / 3; ++p) {
      const bool changed = std::memcmp(&a[p * 3], &b[p * 3], 3) != 0;
      if (changed && std::memcmp(&a[p * 3], &e[p * 3], 3) == 0) pixels.push_back(p);
    }
    if (pixels.size() > flash_pixels.size()) {
      flash = n;
      flash_pixels.swap(pixels);
    }
  }
  ASSERT_GT(flash_pixels.size(), 2000u) << "no flash in these frames";
  const double on = mean_error(d.frames[flash].rgb, pictures[flash], &flash_pixels);
  const double before = mean_error(d.frames[flash].rgb, pictures[flash - 1], &flash_pixels);
  const double after = mean_error(d.frames[flash + 1].rgb, pictures[flash], &flash_pixels);
  // Thin yellow strokes on black lose some colour to 4:2:0 (about 9 uncompressed); without
  // the flash the error is over 100.
  EXPECT_LT(on, 16.0) << "the flash of frame " << flash << " is not in the video";
  EXPECT_GT(before, 4 * on) << "frame " << flash;
  EXPECT_GT(after, 4 * on) << "frame " << flash + 1 << " still shows the flash";
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoCapture,
                         testing::Values(VideoCase{"roster.mp4", false, "h264"}, VideoCase{"roster.webm", false, "vp9"},
                                         VideoCase{"lossless.mp4", true, "h264"}, VideoCase{"lossless.webm", true, "vp9"},
                                         VideoCase{"lossless.mkv", true, "ffv1"}),
                         [](const testing::TestParamInfo<VideoCase>& param) {
                           std::string name = param.param.file;
                           for (char& ch : name) {
                             if (ch == '.') ch = '_';
                           }
                           return name;
                         });

}  // namespace

namespace {

class VideoOptions : public ScratchFolderTest<testing::Test> {
 protected:
  void SetUp() override {
    make_folder(std::string("retrace-video-options-") + testing::UnitTest::GetInstance()->current_test_info()->name());
  }
};

TEST_F(VideoOptions, UnusableSettingsAreOneLineAndExitTwoWritingNothing) {
  struct Case {
    const char* arguments;
    const char* names;  // what the line must name
  };
  for (const Case& c : {Case{"--video a.avi", "a.avi"}, Case{"--video a", ".mp4"}, Case{"--video a.mkv", "--lossless"},
                        Case{"--video a.mp4 --video-size 1281x960", "1281x960"},
                        Case{"--video a.mp4 --video-size 1280", "1280"}, Case{"--video a.mp4 --video-size 8x8", "8x8"},
                        Case{"--video a.mp4 --video-size 1280x-960", "1280x-960"},
                        Case{"--video-size 640x400", "--video"}, Case{"--lossless", "--video"}}) {
    SCOPED_TRACE(c.arguments);
    const Result r = retrace(std::string("capture roster --frames 2 ") + c.arguments);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir_));
  }
}

TEST_F(VideoOptions, AFileThatCannotBeMadeIsOneLineAndExitOne) {
  const Result r = retrace("capture roster --frames 2 --video no/such/directory/a.mp4");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("no/such/directory/a.mp4"), std::string::npos) << r.err;
}

// A device is written straight through, without going back: MP4 in fragments. A full one is a
// failed write, named in one line.
TEST_F(VideoOptions, ADeviceIsWrittenStraightThroughAndAFullOneIsOneLine) {
  struct Case {
    const char* device;
    int exit_code;
    const char* message;
  };
  for (const Case& c : {Case{"null", 0, ""}, Case{"full", 1, "v.mp4: No space left on device"}}) {
    SCOPED_TRACE(c.device);
    fs::remove(dir_ / "v.mp4");
    fs::create_symlink(test_support::character_device(dir_, c.device), dir_ / "v.mp4");
    const Result r = retrace("capture roster --frames 30 --video v.mp4");
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.exit_code == 0 ? 0 : 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "v.mp4"));  // the device stays, never replaced
  }
}

// 640 x 400 keeps the 400 scan lines one to one; the stream says its pixels are 5:6 so that it
// plays at 4:3.
TEST_F(VideoOptions, AnyStoredSizePlaysAtFourByThree) {
  const Result r = retrace("capture roster --frames 3 --dump d --video-size 640x400 --lossless --video s.mkv");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Decoded d = decode(dir_ / "s.mkv");
  ASSERT_EQ(d.frames.size(), 3u);
  EXPECT_EQ(av_cmp_q(d.sample_aspect, AVRational{5, 6}), 0) << d.sample_aspect.num << "/" << d.sample_aspect.den;
  const Rgb& frame = d.frames[2].rgb;
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 400);
  EXPECT_TRUE(frame.bytes == scaled_dump_frame(dir_ / "d", 2, 640, 400).bytes);
}

}  // namespace
