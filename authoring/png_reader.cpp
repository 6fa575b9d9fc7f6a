// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/png_reader.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "authoring/problems.h"
#include "io/printable.h"

namespace authoring {
namespace {

// The largest picture a show source can be: show pictures and font sheets are 320 x 200, so
// anything past 1024 on a side is refused as soon as the header is read, before a pixel is
// decoded, which bounds the decompressed picture to a few megabytes.
//
// Nothing reads a picture's text, colour profile or any other ancillary chunk but its
// transparency, so libpng skips them unread: a file of a megabyte can hold a thousand
// compressed text chunks that would each inflate to the per-chunk cap. What one chunk may
// grow to and how many chunks libpng may keep stay capped all the same. What libpng then
// holds is its own state and inflate buffers, well under a megabyte.
constexpr unsigned kMaxPngSide = 1024;
constexpr png_alloc_size_t kMaxChunkBytes = 1 << 20;
constexpr png_uint_32 kMaxChunksKept = 32;

// Everything that changes after setjmp lives behind this pointer, so a longjmp out of libpng
// finds it intact.
struct ReadState {
  std::string_view bytes;
  std::size_t position = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[256] = {};
  std::size_t library_bytes = 0;       // what libpng holds now, through allocate / release below
  std::size_t peak_library_bytes = 0;
  PngPicture picture;
  std::vector<unsigned char> raw;
  std::vector<png_bytep> rows;
  ~ReadState() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

void on_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// libpng allocates through these, so a read knows what libpng holds. Each block carries its
// size in front, aligned as malloc's own blocks are.
constexpr std::size_t kSizeHeader = alignof(std::max_align_t);

png_voidp allocate(png_structp png, png_alloc_size_t size) {
  auto* state = static_cast<ReadState*>(png_get_mem_ptr(png));
  auto* block = static_cast<unsigned char*>(std::malloc(kSizeHeader + size));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  state->library_bytes += size;
  state->peak_library_bytes = std::max(state->peak_library_bytes, state->library_bytes);
  return block + kSizeHeader;
}

void release(png_structp png, png_voidp pointer) {
  if (!pointer) return;
  auto* state = static_cast<ReadState*>(png_get_mem_ptr(png));
  auto* block = static_cast<unsigned char*>(pointer) - kSizeHeader;
  png_alloc_size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  state->library_bytes -= size;
  std::free(block);
}

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
  if (length > state->bytes.size() - state->position) png_error(png, "the file ends early");
  std::memcpy(out, state->bytes.data() + state->position, length);
  state->position += length;
}

// Asks libpng for one byte a pixel (indexed, with the palette noted) or four (RGBA, whatever
// the file stores); returns how many. Called inside the read's setjmp: no object here needs
// destroying when libpng jumps out.
std::size_t ask_for_pixels(ReadState& state) {
  PngPicture& picture = state.picture;
  const int colour_type = png_get_color_type(state.png, state.info);
  const int bit_depth = png_get_bit_depth(state.png, state.info);
  picture.indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  if (picture.indexed) {
    if (bit_depth < 8) png_set_packing(state.png);
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(state.png, state.info, &entries, &count)) {
      picture.palette_entries = static_cast<unsigned>(count);
      for (int i = 0; i < count && i < 256; ++i) {
        picture.palette[static_cast<std::size_t>(i) * 3] = entries[i].red;
        picture.palette[static_cast<std::size_t>(i) * 3 + 1] = entries[i].green;
        picture.palette[static_cast<std::size_t>(i) * 3 + 2] = entries[i].blue;
      }
    }
    return 1;
  }
  if (bit_depth == 16) png_set_strip_16(state.png);
  if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(state.png);
  if (png_get_valid(state.png, state.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(state.png);
  if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(state.png);
  png_set_filler(state.png, 0xFF, PNG_FILLER_AFTER);
  return 4;
}

// The decoded pixels into the picture: indices as they are, RGBA laid over black (transparent
// parts show black, as they would over the cleared screen).
void keep_pixels(PngPicture& picture, std::vector<unsigned char>& raw) {
  if (picture.indexed) {
    picture.indices = std::move(raw);
    return;
  }
  picture.rgb.resize(std::size_t{picture.width} * picture.height * 3);
  for (std::size_t i = 0; i < std::size_t{picture.width} * picture.height; ++i) {
    const unsigned alpha = raw[i * 4 + 3];
    for (std::size_t k = 0; k < 3; ++k) {
      picture.rgb[i * 3 + k] = static_cast<unsigned char>((raw[i * 4 + k] * alpha + 127) / 255);
    }
  }
}

}  // namespace

std::optional<PngPicture> read_png(const std::string& path, std::string& error, io::InputsRead* inputs) {
  auto file = io::read_input_file(path, kMaxPngBytes, "show picture", error);
  if (!file) return std::nullopt;
  if (inputs) inputs->note(path, file->identity);
  return read_png_bytes(file->bytes, error);
}

std::optional<PngPicture> read_png_bytes(std::string_view bytes, std::string& error, PngReadCost* cost) {
  const auto state = std::make_unique<ReadState>();
  // The peak, told on every way out of the read.
  struct NoteCost {
    ReadState& state;
    PngReadCost* cost;
    ~NoteCost() {
      if (cost) cost->peak_library_bytes = state.peak_library_bytes;
    }
  } note_cost{*state, cost};
  state->bytes = bytes;
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    error = "not a PNG file";
    return std::nullopt;
  }
  state->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, state.get(), on_error, on_warning, state.get(), allocate,
                                        release);
  if (state->png) state->info = png_create_info_struct(state->png);
  if (!state->png || !state->info) {
    error = "out of memory";
    return std::nullopt;
  }
  if (setjmp(png_jmpbuf(state->png))) {
    error = std::string("broken PNG: ") + io::printable(state->message);
    return std::nullopt;
  }
  png_set_read_fn(state->png, state.get(), read_from_memory);
  // Every chunk but IHDR, PLTE, tRNS, IDAT and IEND, known to libpng or not, is skipped.
  png_set_keep_unknown_chunks(state->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_chunk_cache_max(state->png, kMaxChunksKept);
  png_set_chunk_malloc_max(state->png, kMaxChunkBytes);
  png_read_info(state->png, state->info);
  PngPicture& picture = state->picture;
  picture.width = png_get_image_width(state->png, state->info);
  picture.height = png_get_image_height(state->png, state->info);
  if (picture.width > kMaxPngSide || picture.height > kMaxPngSide) {
    error = "picture of " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
            " pixels is larger than any show picture (at most " + std::to_string(kMaxPngSide) + " on a side)";
    return std::nullopt;
  }
  const std::size_t channels = ask_for_pixels(*state);
  png_set_interlace_handling(state->png);
  png_read_update_info(state->png, state->info);
  std::vector<unsigned char>& raw = state->raw;
  raw.resize(std::size_t{picture.width} * picture.height * channels);
  state->rows.resize(picture.height);
  for (std::size_t y = 0; y < picture.height; ++y) state->rows[y] = raw.data() + y * picture.width * channels;
  png_read_image(state->png, state->rows.data());
  png_read_end(state->png, nullptr);
  keep_pixels(picture, raw);
  return std::move(state->picture);
}

std::string write_png(const std::string& path, unsigned width, unsigned height, const std::vector<unsigned char>& pixels,
                      const std::array<unsigned char, 768>* palette) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = palette ? PNG_FORMAT_RGB_COLORMAP : PNG_FORMAT_RGB;
  if (palette) image.colormap_entries = 256;
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, palette ? palette->data() : nullptr)) {
    return image.message;
  }
  return {};
}

std::vector<unsigned char> encode_indexed_png(unsigned width, unsigned height, const std::vector<unsigned char>& pixels,
                                              const std::array<unsigned char, 768>& palette) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, palette.data())) return {};
  std::vector<unsigned char> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, palette.data())) return {};
  bytes.resize(size);
  return bytes;
}

}  // namespace authoring
