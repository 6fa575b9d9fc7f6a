// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/pictures.h"

#include <png.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "host/screen_render.h"
#include "host/screen_size.h"
#include "io/output_file.h"
#include "io/printable.h"

namespace host {

PictureSize picture_size(int scale) { return {kScreenBaseWidth * scale, kScreenBaseHeight * scale}; }

std::optional<std::string> parse_gif_size(const std::string& text, PictureSize& size) {
  unsigned width = 0, height = 0;
  char separator = 0, tail = 0;
  const bool read = std::sscanf(text.c_str(), "%5u%c%5u%c", &width, &separator, &height, &tail) == 3 &&
                    (separator == 'x' || separator == 'X') && text.find_first_not_of("0123456789xX") == std::string::npos;
  const bool native = width == unsigned(kNativeGifSize.width) && height == unsigned(kNativeGifSize.height);
  const bool four_by_three = width % 4 == 0 && height * 4 == width * 3 && width >= unsigned(kScreenSmallestWidth) &&
                            width <= 8 * kScreenBaseWidth;
  if (!read || !(native || four_by_three)) {
    return "--gif-size " + text + ": expected a 4:3 WIDTHxHEIGHT from 320x240 to 7680x5760 (such as 640x480), "
           "or 320x200 for the screen's own pixels";
  }
  size = {int(width), int(height)};
  return std::nullopt;
}

std::optional<std::string> parse_picture_scale(const std::string& text, PictureSize& size) {
  // The value as numerator / denominator: "3", "2/3" or "0.5".
  std::uint64_t numerator = 0, denominator = 1;
  bool read = !text.empty() && text.size() <= 12 && text.front() != '.' && text.front() != '/';
  enum { whole, decimals, fraction } part = whole;
  std::uint64_t below = 0;  // the fraction's denominator as read
  for (const char c : text) {
    if (!read) break;
    if (c == '.' && part == whole) part = decimals;
    else if (c == '/' && part == whole) part = fraction;
    else if (c < '0' || c > '9') read = false;
    else if (part == fraction) below = below * 10 + std::uint64_t(c - '0');
    else {
      numerator = numerator * 10 + std::uint64_t(c - '0');
      if (part == decimals) denominator *= 10;
    }
  }
  read = read && text.back() != '.' && text.back() != '/' && (part != fraction || below != 0);
  if (part == fraction) denominator = below;
  // Above 1 only whole numbers, which keep every picture an exact multiple of the window's.
  const bool whole_scale = read && numerator % denominator == 0 && numerator / denominator >= 1 &&
                           numerator / denominator <= 8;
  const auto width = read ? (std::uint64_t{kScreenBaseWidth} * numerator + 2 * denominator) / (4 * denominator) * 4 : 0;
  if (!whole_scale && !(read && numerator < denominator && width >= 320)) {
    return "expected a whole number 1..8, or a fraction below 1 down to 1/3 such as 2/3 or 0.5, is " +
           io::quoted(text);
  }
  size = whole_scale ? picture_size(int(numerator / denominator)) : PictureSize{int(width), int(width) * 3 / 4};
  return std::nullopt;
}

namespace {
// Each pixel of a line `times` columns wide: mode 13h at 640 and 960 columns, without the
// column table's look-ups.
template <int times>
void repeat_each(const hw::u8* source, int width, hw::u8* row) {
  for (int x = 0; x < width; ++x) {
    for (int copy = 0; copy < times; ++copy) row[x * times + copy] = source[x];
  }
}
}  // namespace

void scale_to_picture(const hw::ScreenImage& screen, PictureSize size, std::vector<hw::u8>& out) {
  out.resize(std::size_t(size.width) * size.height);
  std::vector<std::size_t> columns(static_cast<std::size_t>(size.width));
  for (int x = 0; x < size.width; ++x) columns[std::size_t(x)] = std::size_t(std::int64_t{x} * screen.width / size.width);
  std::int64_t last_line = -1;
  for (int y = 0; y < size.height; ++y) {
    const std::int64_t line = std::int64_t{y} * screen.height / size.height;
    hw::u8* row = out.data() + std::size_t(y) * size.width;
    if (line == last_line) {
      // A scan line over several rows: scaled once, copied after.
      std::memcpy(row, row - size.width, std::size_t(size.width));
      continue;
    }
    last_line = line;
    const hw::u8* source = screen.indices.data() + std::size_t(line) * std::size_t(screen.width);
    switch (size.width == screen.width * 2 ? 2 : size.width == screen.width * 3 ? 3 : 0) {
      case 2: repeat_each<2>(source, screen.width, row); break;
      case 3: repeat_each<3>(source, screen.width, row); break;
      default:
        for (int x = 0; x < size.width; ++x) row[x] = source[columns[std::size_t(x)]];
    }
  }
}

namespace {
// libpng hands over each chunk in several small pieces; they are gathered and the file
// written in one go.
void png_write_to(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void png_flush_nothing(png_structp) {}
void png_quiet(png_structp, png_const_charp) {}
void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
}  // namespace

void write_indexed_png(io::OutputFile file, const std::string& path, const std::vector<hw::u8>& pixels,
                       PictureSize size, const std::array<hw::u8, 768>& rgb) {
  std::string encoded;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_quiet);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    file.discard();
    throw SinkFailure(path, "the PNG encoder failed");
  }
  png_set_write_fn(png, &encoded, png_write_to, png_flush_nothing);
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
  file.write(encoded);
  if (const std::string failure = file.commit(); !failure.empty()) throw SinkFailure(path, failure);
}

void PngSink::frame(const hw::Frame& frame, const std::vector<hw::u8>& /*dump*/) {
  char name[32];
  std::snprintf(name, sizeof name, "%06" PRIu64 ".png", frame.number());
  write(frame, name);
}

void PngSink::write_final(const hw::Frame& left) { write(left, "final.png"); }

void PngSink::write(const hw::Frame& frame, const std::string& name) {
  frame.picture(screen_);
  scale_to_picture(screen_, size_, picture_);
  const std::string shown_as = folder_.path() + "/" + name;
  std::string reason;
  auto file = io::OutputFile::create_in_new_folder(folder_.path_of(name), reason);
  if (!file) throw SinkFailure(shown_as, reason);
  write_indexed_png(std::move(*file), shown_as, picture_, size_, dac_to_rgb(frame.dac()));
}

void PngSink::finish() {
  if (const std::string failure = folder_.commit(); !failure.empty()) throw SinkFailure(folder_.path(), failure);
}

namespace {
ColorMapObject* make_colour_map(const std::array<hw::u8, 768>& rgb, int size) {
  ColorMapObject* map = GifMakeMapObject(size, nullptr);
  for (int i = 0; i < size; ++i) map->Colors[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
  return map;
}
}  // namespace

namespace {
int gif_write_to(GifFileType* gif, const GifByteType* data, int length) {
  return static_cast<io::OutputFile*>(gif->UserData)->write(data, static_cast<std::size_t>(length)) ? length : 0;
}
}  // namespace

GifSink::GifSink(std::string path, PictureSize size, const io::InputsRead* inputs, int most_colours)
    : path_(std::move(path)), size_(size) {
  if (most_colours < kGifMostColours) {
    fewer_colours_.emplace(most_colours);
    table_size_ = fewer_colours_->table_size();
  }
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
  frame.picture(spare_.screen);
  spare_.rgb = dac_to_rgb(frame.dac());
  spare_.t_ns = frame.t_ns();
  // The frame before this one can be merged now that its successor is known.
  if (frames_given_ >= 1) merge(held_, frames_given_ >= 2 && is_one_frame_change(before_, held_, spare_));
  std::swap(before_, held_);
  std::swap(held_, spare_);
  ++frames_given_;
}

void GifSink::merge(const Shown& shown, bool one_frame_change) {
  if (!have_pending_) {
    first_t_ns_ = shown.t_ns;
    written_cs_ = 0;
  } else {
    const hw::u64 now_cs = (shown.t_ns - first_t_ns_) / 10'000'000u;
    if (now_cs >= written_cs_ + 2) {
      // The pending frame has lasted 20 ms or more.
      write_pending(static_cast<int>(now_cs - written_cs_));
    } else if (pending_is_change_ && written_cs_ <= now_cs) {
      // It would be merged away, but it holds a one-frame change: it stays for 2 cs and the
      // GIF runs ahead of the show by less than 2 cs until later merges catch up.
      write_pending(2);
    }
    // Otherwise this frame takes the pending one's place.
  }
  pending_ = shown;
  pending_is_change_ = one_frame_change;
  have_pending_ = true;
}

void GifSink::write_pending(int delay_cs) {
  written_cs_ += static_cast<hw::u64>(delay_cs);
  if (fewer_colours_) {
    reduced_screen_ = pending_.screen;
    if (!fewer_colours_->reduce(reduced_screen_, pending_.rgb, picture_rgb_)) {
      throw SinkFailure(path_, "libimagequant could not bring a frame's colours down to --gif-colors");
    }
    scale_to_picture(reduced_screen_, size_, picture_);
  } else {
    scale_to_picture(pending_.screen, size_, picture_);
    picture_rgb_ = pending_.rgb;
  }
  if (!have_previous_) write_screen_description(picture_rgb_);
  write_image(changed_area(), picture_rgb_, delay_cs);
  previous_.swap(picture_);
  previous_rgb_ = picture_rgb_;
  have_previous_ = true;
}

// Before the first frame: the canvas with the first frame's colours as the global table, and
// the loop.
void GifSink::write_screen_description(const std::array<hw::u8, 768>& rgb) {
  global_rgb_ = rgb;
  ColorMapObject* global = make_colour_map(global_rgb_, table_size_);
  // The screen's own 320 x 200 pixels are shown at 4:3 when each is 5/6 as wide as it is high:
  // (38 + 15) / 64 in the descriptor's terms. Square pixels (0, no ratio given) otherwise.
  if (size_.width == kNativeGifSize.width && size_.height == kNativeGifSize.height) gif_->AspectByte = 38;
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

// Only the rectangle whose colours changed since the last frame written is stored; the rest
// of the GIF's canvas stays as it is (a palette change that touches only the lamp stores
// only the lamp, in a colour table of its own). The whole canvas for the first frame.
GifSink::Area GifSink::changed_area() const {
  Area area{0, 0, size_.width - 1, size_.height - 1};
  if (!have_previous_) return area;
  const auto width = std::size_t(size_.width);
  const bool same_colours = picture_rgb_ == previous_rgb_;
  const auto now = packed_colours(picture_rgb_), was = packed_colours(previous_rgb_);
  auto same = [&](std::size_t i) { return same_colours ? picture_[i] == previous_[i] : now[picture_[i]] == was[previous_[i]]; };
  auto row_same = [&](int y) {
    const std::size_t start = std::size_t(y) * width;
    if (same_colours) return std::memcmp(picture_.data() + start, previous_.data() + start, width) == 0;
    for (std::size_t x = 0; x < width; ++x) {
      if (!same(start + x)) return false;
    }
    return true;
  };
  while (area.top < area.bottom && row_same(area.top)) ++area.top;
  while (area.bottom > area.top && row_same(area.bottom)) --area.bottom;
  auto column_same = [&](int x) {
    for (int y = area.top; y <= area.bottom; ++y) {
      if (!same(std::size_t(y) * width + x)) return false;
    }
    return true;
  };
  while (area.left < area.right && column_same(area.left)) ++area.left;
  while (area.right > area.left && column_same(area.right)) --area.right;
  return area;
}

// `area` of the picture as one image, shown for `delay_cs`, with a colour table of its own
// when the colours of the indices it writes are not the global table's (a palette rotation
// outside the area needs none).
//
// Inside the rectangle, pixels whose colour the canvas already shows are written as one index
// that no changed pixel uses, marked transparent: the canvas shows through them, and their long
// runs pack into few codes (a scroller over a still sky stores little more than its letters).
// When the changed pixels use all 256 indices, every pixel is written as it is.
std::array<bool, 256> GifSink::changed_indices(const Area& area, const std::array<hw::u32, 256>& now,
                                               const std::array<hw::u32, 256>& was, bool same_colours) const {
  const auto width = std::size_t(area.right - area.left + 1);
  std::array<bool, 256> used{};
  for (int y = area.top; y <= area.bottom; ++y) {
    const std::size_t start = std::size_t(y) * size_.width + area.left;
    const hw::u8* now_row = picture_.data() + start;
    const hw::u8* was_row = previous_.data() + start;
    if (same_colours) {
      // The common case (the same colours as the last frame) in plain compares of indices.
      for (std::size_t x = 0; x < width; ++x) {
        if (now_row[x] != was_row[x]) used[now_row[x]] = true;
      }
    } else {
      for (std::size_t x = 0; x < width; ++x) used[now_row[x]] = used[now_row[x]] || now[now_row[x]] != was[was_row[x]];
    }
  }
  return used;
}

void GifSink::fill_see_through(const Area& area, const std::array<hw::u32, 256>& now, const std::array<hw::u32, 256>& was,
                               bool same_colours, hw::u8 see_through) {
  const auto width = std::size_t(area.right - area.left + 1);
  see_through_.resize(picture_.size());
  for (int y = area.top; y <= area.bottom; ++y) {
    const std::size_t start = std::size_t(y) * size_.width + area.left;
    const hw::u8* now_row = picture_.data() + start;
    const hw::u8* was_row = previous_.data() + start;
    hw::u8* out = see_through_.data() + start;
    if (same_colours) {
      for (std::size_t x = 0; x < width; ++x) out[x] = now_row[x] == was_row[x] ? see_through : now_row[x];
    } else {
      for (std::size_t x = 0; x < width; ++x) out[x] = now[now_row[x]] == was[was_row[x]] ? see_through : now_row[x];
    }
  }
}

void GifSink::put_image(const Area& area, const std::array<hw::u8, 768>& rgb, int delay_cs, int transparent,
                        bool own_colours) {
  const auto width = std::size_t(area.right - area.left + 1);
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay_cs;
  control.TransparentColor = transparent;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension);
  ColorMapObject* local = own_colours ? make_colour_map(rgb, table_size_) : nullptr;
  EGifPutImageDesc(gif_, area.left, area.top, int(width), area.bottom - area.top + 1, false, local);
  if (local) GifFreeMapObject(local);
  std::vector<hw::u8>& written = transparent == NO_TRANSPARENT_COLOR ? picture_ : see_through_;
  for (int y = area.top; y <= area.bottom; ++y) {
    EGifPutLine(gif_, written.data() + std::size_t(y) * size_.width + area.left, int(width));
  }
  // giflib keeps its own copy of a local colour map and drops the pointer, unfreed, when the
  // next frame has none; the frame is written, so the copy goes here.
  if (gif_->Image.ColorMap != nullptr) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
}

void GifSink::write_image(const Area& area, const std::array<hw::u8, 768>& rgb, int delay_cs) {
  int transparent = NO_TRANSPARENT_COLOR;
  bool own_colours = rgb != global_rgb_;
  if (have_previous_) {
    const bool same_colours = rgb == previous_rgb_;
    const auto now = packed_colours(rgb), was = packed_colours(previous_rgb_);
    const std::array<bool, 256> used = changed_indices(area, now, was, same_colours);
    for (int index = table_size_ - 1; index >= 0 && transparent == NO_TRANSPARENT_COLOR; --index) {
      if (!used[std::size_t(index)]) transparent = index;
    }
    if (transparent != NO_TRANSPARENT_COLOR) {
      // Only the changed pixels are written in their own colours.
      own_colours = false;
      const auto global = packed_colours(global_rgb_);
      for (std::size_t index = 0; index < 256; ++index) {
        own_colours = own_colours || (used[index] && (now[index] != global[index]));
      }
      fill_see_through(area, now, was, same_colours, hw::u8(transparent));
    }
  }
  put_image(area, rgb, delay_cs, transparent, own_colours);
}

void GifSink::finish() {
  if (frames_given_ >= 1) merge(held_, false);  // the last frame: nothing after it to go back to
  if (have_pending_) {
    // The last frame shows until the show's end, one frame period after it began.
    int delay_cs = 2;
    if (frames_given_ >= 2) {
      const hw::u64 end_ns = held_.t_ns + (held_.t_ns - before_.t_ns) - first_t_ns_;
      const auto end_cs = static_cast<long long>((end_ns + 5'000'000u) / 10'000'000u);
      delay_cs = static_cast<int>(std::max(2LL, end_cs - static_cast<long long>(written_cs_)));
    }
    write_pending(delay_cs);
    have_pending_ = false;
  }
  frames_given_ = 0;
  // Closing writes the trailer; the file is complete only after it.
  int error = 0;
  const bool closed = EGifCloseFile(gif_, &error) == GIF_OK;
  gif_ = nullptr;
  std::string failure = out_->commit();
  if (failure.empty() && !closed) failure = GifErrorString(error);
  if (!failure.empty()) throw SinkFailure(path_, failure);
}

}  // namespace host
