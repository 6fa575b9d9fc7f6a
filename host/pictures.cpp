#include "host/pictures.h"

#include <png.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "host/screen_render.h"
#include "io/output_file.h"

namespace host {

namespace {
constexpr int kPictureWidth = 960;
constexpr int kPictureHeight = 720;
}  // namespace

PictureSize picture_size(int scale) { return {kPictureWidth * scale, kPictureHeight * scale}; }

void scale_to_picture(const hw::ScreenImage& screen, int scale, std::vector<hw::u8>& out) {
  const PictureSize size = picture_size(scale);
  out.resize(std::size_t(size.width) * size.height);
  std::vector<std::size_t> columns(static_cast<std::size_t>(size.width));
  for (int x = 0; x < size.width; ++x) columns[std::size_t(x)] = std::size_t(std::int64_t{x} * screen.width / size.width);
  for (int y = 0; y < size.height; ++y) {
    const std::int64_t line = std::int64_t{y} * screen.height / size.height;
    const hw::u8* source = screen.indices.data() + std::size_t(line) * std::size_t(screen.width);
    hw::u8* row = out.data() + std::size_t(y) * size.width;
    for (int x = 0; x < size.width; ++x) row[x] = source[columns[std::size_t(x)]];
  }
}

namespace {
void png_write_to(png_structp png, png_bytep data, png_size_t length) {
  if (!static_cast<io::OutputFile*>(png_get_io_ptr(png))->write(data, length)) png_error(png, "write failed");
}
void png_flush_nothing(png_structp) {}
void png_quiet(png_structp, png_const_charp) {}
void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
}  // namespace

void write_indexed_png(const std::string& path, const std::vector<hw::u8>& pixels, PictureSize size,
                       const std::array<hw::u8, 768>& rgb) {
  std::string reason;
  auto out = io::OutputFile::open(path, reason);
  if (!out) throw SinkFailure(path, reason);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_quiet);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    const std::string failure = out->failure();
    out->discard();
    throw SinkFailure(path, failure.empty() ? "the PNG encoder failed" : failure);
  }
  png_set_write_fn(png, &*out, png_write_to, png_flush_nothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size.width), static_cast<png_uint_32>(size.height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (int y = 0; y < size.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(pixels.data() + std::size_t(y) * size.width));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (const std::string failure = out->commit(); !failure.empty()) throw SinkFailure(path, failure);
}

void PngSink::frame(const hw::Frame& frame, const std::vector<hw::u8>& /*dump*/) {
  frame.picture(screen_);
  scale_to_picture(screen_, scale_, picture_);
  char name[32];
  std::snprintf(name, sizeof name, "/%06" PRIu64 ".png", frame.number());
  write_indexed_png(directory_ + name, picture_, picture_size(scale_), dac_to_rgb(frame.dac()));
}

namespace {
ColorMapObject* make_colour_map(const std::array<hw::u8, 768>& rgb) {
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i) map->Colors[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
  return map;
}
}  // namespace

namespace {
int gif_write_to(GifFileType* gif, const GifByteType* data, int length) {
  return static_cast<io::OutputFile*>(gif->UserData)->write(data, static_cast<std::size_t>(length)) ? length : 0;
}
}  // namespace

GifSink::GifSink(std::string path, int scale, const io::InputsRead* inputs)
    : path_(std::move(path)), scale_(scale), size_(picture_size(scale)) {
  std::string reason;
  auto out = io::OutputFile::open(path_, reason, inputs);
  if (!out) throw SinkFailure(path_, reason);
  out_ = std::make_unique<io::OutputFile>(std::move(*out));
  int error = 0;
  gif_ = EGifOpen(out_.get(), gif_write_to, &error);
  if (!gif_) throw SinkFailure(path_, GifErrorString(error));
  EGifSetGifVersion(gif_, true);
}

GifSink::~GifSink() {
  if (gif_) {
    int error = 0;
    EGifCloseFile(gif_, &error);
  }
}

void GifSink::frame(const hw::Frame& frame, const std::vector<hw::u8>& /*dump*/) {
  if (!have_pending_ && !have_previous_) first_t_ns_ = frame.t_ns();
  // The pending frame shows until this one. Write it once it has lasted 20 ms; otherwise
  // this frame takes its place.
  const hw::u64 now_cs = (frame.t_ns() - first_t_ns_) / 10'000'000u;
  if (have_pending_ && now_cs >= written_cs_ + 2) write_pending(static_cast<int>(now_cs - written_cs_));
  frame.picture(screen_);
  scale_to_picture(screen_, scale_, pending_);
  pending_rgb_ = dac_to_rgb(frame.dac());
  pending_t_ns_ = frame.t_ns();
  have_pending_ = true;
}

void GifSink::write_pending(int delay_cs) {
  written_cs_ += static_cast<hw::u64>(delay_cs);
  if (!have_previous_) {
    global_rgb_ = pending_rgb_;
    ColorMapObject* global = make_colour_map(global_rgb_);
    EGifPutScreenDesc(gif_, size_.width, size_.height, 8, 0, global);
    GifFreeMapObject(global);
    // Loop forever.
    const unsigned char netscape[] = "NETSCAPE2.0";
    const unsigned char loop[] = {1, 0, 0};
    EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif_, 11, netscape);
    EGifPutExtensionBlock(gif_, 3, loop);
    EGifPutExtensionTrailer(gif_);
  }
  // With the colours unchanged, only the rectangle that changed since the last frame
  // written is stored; a palette change redraws the whole frame.
  int top = 0, bottom = size_.height - 1, left = 0, right = size_.width - 1;
  if (have_previous_ && pending_rgb_ == previous_rgb_) {
    const auto width = std::size_t(size_.width);
    auto row_same = [&](int y) {
      return std::memcmp(pending_.data() + std::size_t(y) * width, previous_.data() + std::size_t(y) * width, width) == 0;
    };
    while (top < bottom && row_same(top)) ++top;
    while (bottom > top && row_same(bottom)) --bottom;
    auto column_same = [&](int x) {
      for (int y = top; y <= bottom; ++y) {
        if (pending_[std::size_t(y) * width + x] != previous_[std::size_t(y) * width + x]) return false;
      }
      return true;
    };
    while (left < right && column_same(left)) ++left;
    while (right > left && column_same(right)) --right;
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay_cs;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension);
  ColorMapObject* local = pending_rgb_ == global_rgb_ ? nullptr : make_colour_map(pending_rgb_);
  EGifPutImageDesc(gif_, left, top, right - left + 1, bottom - top + 1, false, local);
  if (local) GifFreeMapObject(local);
  for (int y = top; y <= bottom; ++y) {
    EGifPutLine(gif_, pending_.data() + std::size_t(y) * size_.width + left, right - left + 1);
  }
  // giflib keeps its own copy of a local colour map and drops the pointer, unfreed, when the
  // next frame has none; the frame is written, so the copy goes here.
  if (gif_->Image.ColorMap != nullptr) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  previous_.swap(pending_);
  previous_rgb_ = pending_rgb_;
  have_previous_ = true;
  have_pending_ = false;
}

void GifSink::finish() {
  if (have_pending_) write_pending(2);
  // Closing writes the trailer; the file is complete only after it.
  int error = 0;
  const bool closed = EGifCloseFile(gif_, &error) == GIF_OK;
  gif_ = nullptr;
  std::string failure = out_->commit();
  if (failure.empty() && !closed) failure = GifErrorString(error);
  if (!failure.empty()) throw SinkFailure(path_, failure);
}

}  // namespace host
