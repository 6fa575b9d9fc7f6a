// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <thread>

#include <sched.h>
#include <stdlib.h>

#include "host/screen_render.h"
#include "io/output_file.h"

namespace host {

namespace {

using Container = VideoContainer;

std::string av_error_text(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// Where the muxer writes when the output is a pipe or a device: straight through the
// OutputFile, without seeking.
int write_through(void* opaque, std::uint8_t* data, int size) {
  return static_cast<io::OutputFile*>(opaque)->write(data, static_cast<std::size_t>(size)) ? size : AVERROR(EIO);
}

// BT.709 colours in the 16..235 / 16..240 range, the colours players assume for HD video.
struct Yuv {
  hw::u8 y, u, v;
};
Yuv yuv_of(hw::u8 r8, hw::u8 g8, hw::u8 b8) {
  const double r = r8 / 255.0, g = g8 / 255.0, b = b8 / 255.0;
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double cb = (b - luma) / 1.8556, cr = (r - luma) / 1.5748;
  auto byte = [](double v) { return static_cast<hw::u8>(std::clamp(std::lround(v), 0L, 255L)); };
  return {byte(16 + 219 * luma), byte(128 + 224 * cb), byte(128 + 224 * cr)};
}

struct Codec {
  const char* encoder;
  AVPixelFormat pixel_format;
};

Codec codec_for(Container container, bool lossless) {
  switch (container) {
    case Container::mp4:
      return lossless ? Codec{"libx264rgb", AV_PIX_FMT_BGR0} : Codec{"libx264", AV_PIX_FMT_YUV420P};
    case Container::webm:
      return lossless ? Codec{"libvpx-vp9", AV_PIX_FMT_GBRP} : Codec{"libvpx-vp9", AV_PIX_FMT_YUV420P};
    case Container::mkv:
      return {"ffv1", AV_PIX_FMT_BGR0};
  }
  return {};
}

const char* format_name(Container container) {
  switch (container) {
    case Container::mp4: return "mp4";
    case Container::webm: return "webm";
    case Container::mkv: return "matroska";
  }
  return "";
}

// VP9 splits a frame into up to 64 tile columns, each at least 256 pixels wide, encoded on
// threads of their own; the option counts them as a power of two.
int vp9_tile_columns_log2(int width) {
  int log2 = 0;
  while (log2 < 6 && (256 << (log2 + 1)) <= width) ++log2;
  return log2;
}

// Threads for VP9: the cores this process may run on less those busy with other work (the
// load average), so a capture beside a build does not fight it for every core; at least 2,
// and at most 8, past which the encoder's shared steps leave the rest idle.
int vp9_threads() {
  cpu_set_t allowed;
  int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed)
                                                                   : static_cast<int>(std::thread::hardware_concurrency());
  double load = 0;
  if (getloadavg(&load, 1) == 1) cores -= static_cast<int>(std::lround(load));
  return std::clamp(cores, 2, 8);
}

// The quality settings. For sharing, text and the one-pixel edges of pixel art must stay
// crisp: x264 at CRF 16 with the "animation" tuning (flat areas, hard edges; less deblocking)
// and VP9 at CRF 18 in constant-quality mode. The lossless streams keep every pixel exactly.
void set_encoder_options(AVCodecContext* context, Container container, bool lossless) {
  void* options = context->priv_data;
  switch (container) {
    case Container::mp4:
      av_opt_set(options, "preset", "medium", 0);
      if (lossless) {
        av_opt_set(options, "qp", "0", 0);
      } else {
        av_opt_set(options, "crf", "16", 0);
        av_opt_set(options, "tune", "animation", 0);
      }
      break;
    case Container::webm:
      context->bit_rate = 0;  // constant quality, no bitrate target
      // The "good" deadline spends most of its time in steps no thread shares (2.5 of 8
      // cores busy, 37 frames/s at 1280 x 960); "realtime" at cpu-used 5, row by row on every
      // tile, runs 3.5 times faster at the same CRF, for a file about twice the size. The
      // screen-content tuning suits pixel art: flat colours, hard edges, repeated blocks.
      av_opt_set(options, "deadline", "realtime", 0);
      av_opt_set(options, "cpu-used", "5", 0);
      av_opt_set(options, "tune-content", "screen", 0);
      av_opt_set(options, "row-mt", "1", 0);
      av_opt_set_int(options, "tile-columns", vp9_tile_columns_log2(context->width), 0);
      if (lossless) av_opt_set(options, "lossless", "1", 0);
      else av_opt_set(options, "crf", "18", 0);
      break;
    case Container::mkv:
      context->gop_size = 1;  // every frame stands alone: an archive survives a damaged spot
      av_opt_set(options, "level", "3", 0);
      av_opt_set(options, "slicecrc", "1", 0);
      break;
  }
}

}  // namespace

namespace {
// What libav allocates, freed however far the encoder's set-up got. A muxer writing through
// custom I/O is not flushed here: what it still holds is dropped with the file.
struct LibavObjects {
  AVFormatContext* format = nullptr;
  AVCodecContext* context = nullptr;
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;

  LibavObjects() = default;
  LibavObjects(const LibavObjects&) = delete;
  LibavObjects& operator=(const LibavObjects&) = delete;
  ~LibavObjects() {
    if (format && format->pb) {
      if (format->flags & AVFMT_FLAG_CUSTOM_IO) {
        av_freep(&format->pb->buffer);
        avio_context_free(&format->pb);
      } else {
        avio_closep(&format->pb);
      }
    }
    avformat_free_context(format);
    avcodec_free_context(&context);
    av_frame_free(&picture);
    av_packet_free(&packet);
  }
};
}  // namespace

struct VideoSink::Encoder : LibavObjects {
  std::string path;
  Container container;
  Codec codec;
  int width, height;
  io::OutputFile file;
  AVStream* stream = nullptr;
  std::optional<hw::u64> first_frame;
  hw::ScreenImage screen;
  std::vector<hw::u8> scaled;
  bool finished = false;

  Encoder(const VideoSettings& settings, const hw::MachineProfile& display, const io::InputsRead* inputs)
      : path(settings.path),
        container(*video_container_of(settings.path)),
        codec(codec_for(container, settings.lossless)),
        width(settings.width),
        height(settings.height),
        file(open_output(settings.path, inputs)) {
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec.encoder);
    if (!encoder) throw SinkFailure(path, std::string("this libavcodec has no ") + codec.encoder + " encoder");
    const bool seekable = file.replaces_by_rename();
    check(avformat_alloc_output_context2(&format, nullptr, format_name(container),
                                         seekable ? file.temporary_path().c_str() : nullptr));
    context = avcodec_alloc_context3(encoder);
    packet = av_packet_alloc();
    picture = av_frame_alloc();
    if (!context || !packet || !picture) throw std::bad_alloc();
    open_codec(encoder, frame_period(display), settings.lossless);
    add_stream();
    picture->format = codec.pixel_format;
    picture->width = width;
    picture->height = height;
    check(av_frame_get_buffer(picture, 0));
    open_muxer(seekable);
  }

  // The encoder at the display's frame rate, the screen's 4:3 shape and the DAC's colours.
  void open_codec(const AVCodec* encoder, const FramePeriod& period, bool lossless) {
    context->time_base = {static_cast<int>(period.num), static_cast<int>(period.den)};
    context->framerate = {static_cast<int>(period.den), static_cast<int>(period.num)};
    context->width = width;
    context->height = height;
    context->pix_fmt = codec.pixel_format;
    // The screen is 4:3 whatever the stored size: pixels are (4 / 3) / (width / height) wide.
    av_reduce(&context->sample_aspect_ratio.num, &context->sample_aspect_ratio.den, 4LL * height, 3LL * width, 1 << 16);
    describe_colours();
    // Up to 8 threads: at this size more make x264 no faster, only bigger (a frame per thread).
    // x264's output depends on its thread count, so it keeps the machine's, not the free cores.
    context->thread_count = container == Container::webm
                                ? vp9_threads()
                                : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    set_encoder_options(context, container, lossless);
    check(avcodec_open2(context, encoder, nullptr));
  }

  void describe_colours() {
    if (codec.pixel_format == AV_PIX_FMT_YUV420P) {
      context->colorspace = AVCOL_SPC_BT709;
      context->color_primaries = AVCOL_PRI_BT709;
      // The DAC's colours are sRGB values, stored as they are. Players show BT.709-tagged
      // video without converting it on an sRGB screen, which is what these values want; the
      // sRGB tag in a YUV stream is converted, or misread, by some of them.
      context->color_trc = AVCOL_TRC_BT709;
      context->color_range = AVCOL_RANGE_MPEG;
      context->chroma_sample_location = AVCHROMA_LOC_CENTER;  // each chroma sample averages a 2 x 2 block
    } else {
      context->colorspace = AVCOL_SPC_RGB;
      context->color_primaries = AVCOL_PRI_BT709;
      context->color_trc = AVCOL_TRC_IEC61966_2_1;
      context->color_range = AVCOL_RANGE_JPEG;
    }
  }

  void add_stream() {
    stream = avformat_new_stream(format, nullptr);
    if (!stream) throw std::bad_alloc();
    stream->time_base = context->time_base;
    stream->avg_frame_rate = context->framerate;
    stream->sample_aspect_ratio = context->sample_aspect_ratio;
    check(avcodec_parameters_from_context(stream->codecpar, context));
  }

  // The muxer writes the temporary file itself where it can go back over what it wrote, and
  // through `file` to a pipe or device; then the header goes out.
  void open_muxer(bool seekable) {
    AVDictionary* muxer_options = nullptr;
    if (seekable) {
      check(avio_open(&format->pb, file.temporary_path().c_str(), AVIO_FLAG_WRITE));
      // The index at the front, so a browser can start playing before the whole file is in.
      if (container == Container::mp4) av_dict_set(&muxer_options, "movflags", "+faststart", 0);
    } else {
      constexpr int kBufferBytes = 1 << 16;
      auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
      format->pb = buffer ? avio_alloc_context(buffer, kBufferBytes, 1, &file, nullptr, write_through, nullptr) : nullptr;
      if (!format->pb) {
        av_free(buffer);
        throw std::bad_alloc();
      }
      format->flags |= AVFMT_FLAG_CUSTOM_IO;
      // A pipe cannot be gone back over: MP4 in fragments, each with its own index.
      if (container == Container::mp4) av_dict_set(&muxer_options, "movflags", "+frag_keyframe+empty_moov", 0);
    }
    const int opened = avformat_write_header(format, &muxer_options);
    av_dict_free(&muxer_options);
    check(opened);
  }

  static io::OutputFile open_output(const std::string& path, const io::InputsRead* inputs) {
    std::string reason;
    auto out = io::OutputFile::open(path, reason, inputs);
    if (!out) throw SinkFailure(path, reason);
    return std::move(*out);
  }

  void check(int result) const {
    if (result >= 0) return;
    const std::string failure = file.failure();
    throw SinkFailure(path, failure.empty() ? av_error_text(result) : failure);
  }

  // Flushes and closes what the muxer writes to; 0 or a libav error.
  int close_io() {
    if (!format->pb) return 0;
    if (!(format->flags & AVFMT_FLAG_CUSTOM_IO)) return avio_closep(&format->pb);
    avio_flush(format->pb);
    const int error = format->pb->error;
    av_freep(&format->pb->buffer);
    avio_context_free(&format->pb);
    return error;
  }

  // The scaled frame in the stream's pixel format, colours looked up once per DAC entry.
  void fill_picture(const std::array<hw::u8, 768>& rgb) {
    check(av_frame_make_writable(picture));
    const auto w = std::size_t(width);
    switch (codec.pixel_format) {
      case AV_PIX_FMT_YUV420P: {
        std::array<Yuv, 256> colours;
        for (int i = 0; i < 256; ++i) colours[i] = yuv_of(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
        for (int y = 0; y < height; ++y) {
          const hw::u8* row = scaled.data() + y * w;
          hw::u8* luma = picture->data[0] + std::ptrdiff_t(y) * picture->linesize[0];
          for (std::size_t x = 0; x < w; ++x) luma[x] = colours[row[x]].y;
        }
        for (int y = 0; y < height / 2; ++y) {
          const hw::u8* top = scaled.data() + 2 * y * w;
          const hw::u8* bottom = top + w;
          hw::u8* u = picture->data[1] + std::ptrdiff_t(y) * picture->linesize[1];
          hw::u8* v = picture->data[2] + std::ptrdiff_t(y) * picture->linesize[2];
          for (std::size_t x = 0; x < w / 2; ++x) {
            const Yuv& a = colours[top[2 * x]];
            const Yuv& b = colours[top[2 * x + 1]];
            const Yuv& c = colours[bottom[2 * x]];
            const Yuv& d = colours[bottom[2 * x + 1]];
            u[x] = static_cast<hw::u8>((a.u + b.u + c.u + d.u + 2) / 4);
            v[x] = static_cast<hw::u8>((a.v + b.v + c.v + d.v + 2) / 4);
          }
        }
        break;
      }
      case AV_PIX_FMT_BGR0:
        for (int y = 0; y < height; ++y) {
          const hw::u8* row = scaled.data() + y * w;
          hw::u8* out = picture->data[0] + std::ptrdiff_t(y) * picture->linesize[0];
          for (std::size_t x = 0; x < w; ++x) {
            const hw::u8* colour = &rgb[row[x] * 3u];
            out[4 * x] = colour[2];
            out[4 * x + 1] = colour[1];
            out[4 * x + 2] = colour[0];
            out[4 * x + 3] = 0;
          }
        }
        break;
      case AV_PIX_FMT_GBRP:
        for (int y = 0; y < height; ++y) {
          const hw::u8* row = scaled.data() + y * w;
          hw::u8* g = picture->data[0] + std::ptrdiff_t(y) * picture->linesize[0];
          hw::u8* b = picture->data[1] + std::ptrdiff_t(y) * picture->linesize[1];
          hw::u8* r = picture->data[2] + std::ptrdiff_t(y) * picture->linesize[2];
          for (std::size_t x = 0; x < w; ++x) {
            const hw::u8* colour = &rgb[row[x] * 3u];
            r[x] = colour[0];
            g[x] = colour[1];
            b[x] = colour[2];
          }
        }
        break;
      default:
        break;
    }
  }

  // Sends one frame (nullptr: the end) and writes whatever packets the encoder has ready.
  void encode(AVFrame* frame) {
    check(avcodec_send_frame(context, frame));
    for (;;) {
      const int received = avcodec_receive_packet(context, packet);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
      check(received);
      packet->duration = 1;  // one frame period, in the encoder's time base
      av_packet_rescale_ts(packet, context->time_base, stream->time_base);
      packet->stream_index = stream->index;
      check(av_interleaved_write_frame(format, packet));
    }
  }

  void add(const hw::Frame& frame) {
    if (!first_frame) first_frame = frame.number();
    frame.picture(screen);
    scale_nearest(screen.indices.data(), screen.width, screen.height, width, height, scaled);
    fill_picture(dac_to_rgb(frame.dac()));
    picture->pts = static_cast<std::int64_t>(frame.number() - *first_frame);
    encode(picture);
  }

  void finish() {
    if (finished) return;
    finished = true;
    encode(nullptr);
    check(av_write_trailer(format));
    check(close_io());
    if (const std::string failure = file.commit(); !failure.empty()) throw SinkFailure(path, failure);
  }
};

VideoSink::VideoSink(const VideoSettings& settings, const hw::MachineProfile& display, const io::InputsRead* inputs)
    : encoder_(std::make_unique<Encoder>(settings, display, inputs)) {}

VideoSink::~VideoSink() = default;

void VideoSink::frame(const hw::Frame& frame, const std::vector<hw::u8>& /*dump*/) { encoder_->add(frame); }

void VideoSink::finish() { encoder_->finish(); }

}  // namespace host
