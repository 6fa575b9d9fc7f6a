// SPDX-License-Identifier: GPL-3.0-or-later
// PNG pictures as the show sources hold them: indexed pictures keep their pixel indices and
// palette; every other kind is read as 8-bit RGB (grey expanded, 16-bit channels cut to 8,
// transparency laid over black).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/input_file.h"

namespace authoring {

struct PngPicture {
  unsigned width = 0;
  unsigned height = 0;
  bool indexed = false;
  std::vector<unsigned char> indices;           // indexed: one palette index per pixel
  std::array<unsigned char, 768> palette{};     // indexed: the PLTE colours (8-bit), unused entries 0
  unsigned palette_entries = 0;
  std::vector<unsigned char> rgb;               // not indexed: three bytes per pixel
};

// What reading one picture cost besides the file and the picture: the most bytes libpng held
// at once (its own state, inflate buffers and any chunk it kept).
struct PngReadCost {
  std::size_t peak_library_bytes = 0;
};

// nullopt with `error` set when the file cannot be read, is larger than any show picture or
// is no PNG. The file read is noted in `inputs` when given.
std::optional<PngPicture> read_png(const std::string& path, std::string& error, io::InputsRead* inputs = nullptr);
std::optional<PngPicture> read_png_bytes(std::string_view bytes, std::string& error, PngReadCost* cost = nullptr);

// Writes an 8-bit picture; used by tests and tools that make sources. `palette` (256 x RGB,
// 8-bit) given makes an indexed PNG of `pixels`, else `pixels` is RGB.
std::string write_png(const std::string& path, unsigned width, unsigned height, const std::vector<unsigned char>& pixels,
                      const std::array<unsigned char, 768>* palette);

// The same picture as PNG file bytes, indexed with `palette` (256 x RGB, 8-bit); empty when
// libpng cannot encode it.
std::vector<unsigned char> encode_indexed_png(unsigned width, unsigned height, const std::vector<unsigned char>& pixels,
                                              const std::array<unsigned char, 768>& palette);

}  // namespace authoring
