// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG reader of show sources on any bytes: either a picture within the size limit whose
// buffers match its size, or a reason, on one line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "authoring/png_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const auto picture = authoring::read_png_bytes({reinterpret_cast<const char*>(data), size}, error);
  if (!picture) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  const std::size_t pixels = std::size_t{picture->width} * picture->height;
  if (picture->width > 1024 || picture->height > 1024) std::abort();
  if (picture->indexed ? picture->indices.size() != pixels : picture->rgb.size() != pixels * 3) std::abort();
  return 0;
}
