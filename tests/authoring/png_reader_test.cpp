// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG reader against pictures padded with text chunks: a small picture read as itself,
// with libpng holding little memory however many chunks, of whatever size, the file carries.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/png_reader.h"
#include "authoring/problems.h"

namespace {

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::string png_chunk(const std::string& type, const std::string& data) {
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  out += body;
  put_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  return out;
}

std::string deflated(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9);
  out.resize(size);
  return out;
}

// Text that inflates to just under the 1 MiB each chunk may grow to, so libpng keeps it.
const std::string& nearly_a_mebibyte() {
  static const std::string text((1 << 20) - 1024, 'a');
  return text;
}

struct Padding {
  const char* what;
  std::string chunk;  // one chunk's type and data
  int copies;
};

TEST(PngReader, TextChunksHoweverManyAreSkippedAndTheirMemoryStaysSmall) {
  std::vector<unsigned char> pixels(8 * 6);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 5);
  std::array<unsigned char, 768> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<unsigned char>(i);
  const std::vector<unsigned char> plain = authoring::encode_indexed_png(8, 6, pixels, palette);
  ASSERT_FALSE(plain.empty());
  const std::string picture(plain.begin(), plain.end());
  const std::size_t after_header = 8 + 12 + 13;  // the signature and IHDR

  const std::string deflated_text = deflated(nearly_a_mebibyte());
  const std::vector<Padding> paddings = {
      // About 1 MB of file that inflates to a gigabyte.
      {"zTXt", png_chunk("zTXt", std::string("Comment\0\0", 9) + deflated_text), 1000},
      {"iTXt", png_chunk("iTXt", std::string("Comment\0\1\0\0\0", 12) + deflated_text), 1000},
      // Plain text as large as a show's picture file may be.
      {"tEXt", png_chunk("tEXt", std::string("Comment\0", 8) + nearly_a_mebibyte()), 14},
  };
  for (const Padding& padding : paddings) {
    SCOPED_TRACE(padding.what);
    std::string file = picture.substr(0, after_header);
    for (int i = 0; i < padding.copies; ++i) file += padding.chunk;
    file += picture.substr(after_header);
    ASSERT_LE(file.size(), authoring::kMaxPngBytes);

    std::string error;
    authoring::PngReadCost cost;
    const auto read = authoring::read_png_bytes(file, error, &cost);
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(read->indexed);
    EXPECT_EQ(read->indices, pixels);
    EXPECT_EQ(read->palette, palette);
    // libpng's own state and inflate buffers only: with the file (at most 16 MiB) and the
    // largest picture (1024 x 1024, 4 MiB as RGBA) a read stays far below 64 MB.
    EXPECT_LT(cost.peak_library_bytes, std::size_t{1} << 20);
  }
}

}  // namespace
