// SPDX-License-Identifier: GPL-3.0-or-later
// Turns fuzzer bytes into an intro image: a whole image file when the input has its size,
// otherwise a list of patches (little-endian offset word, value byte) laid over a small valid
// image, so that the fuzzer explores images a few fields away from valid ones. Roster image
// files the same way: a whole file when the input starts with the file's magic, otherwise
// patches over the built-in roster.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "intro/image_file.h"
#include "roster/assets.h"
#include "tests/support/fixture_image.h"

namespace fuzzing {

inline intro::IntroBlocks image_from_input(const std::uint8_t* data, std::size_t size, std::size_t& consumed) {
  if (size == intro::kImageFileBytes) {
    std::string error;
    consumed = size;
    return *intro::blocks_from_bytes({data, size}, error);
  }
  static const intro::IntroBlocks base = fixtures::make_image();
  intro::IntroBlocks blocks = base;
  std::size_t at = 0;
  // The first byte says how many patches follow; the rest of the input is left to the caller.
  const std::size_t patches = size > 0 ? data[0] : 0;
  at = 1;
  for (std::size_t i = 0; i < patches && at + 4 <= size; ++i, at += 4) {
    const unsigned block = data[at] % 3;
    const auto offset = static_cast<std::uint16_t>(data[at + 1] | (data[at + 2] << 8));
    hw::Segment& target = block == 0 ? blocks.image : block == 1 ? blocks.font : blocks.picture;
    target.set_byte(offset, data[at + 3]);
  }
  consumed = std::min(at, size);
  return blocks;
}

// The bytes of a roster image file: the input itself when it starts with the magic, otherwise
// the built-in roster's file with patches laid over it: the first byte says how many follow,
// each a little-endian 24-bit offset (taken modulo the file's size) and a value byte.
inline std::vector<std::uint8_t> roster_image_from_input(const std::uint8_t* data, std::size_t size) {
  if (size >= roster::kImageMagic.size() && std::equal(roster::kImageMagic.begin(), roster::kImageMagic.end(), data)) {
    return {data, data + size};
  }
  const auto builtin = roster::builtin_asset_bytes();
  std::vector<std::uint8_t> bytes(builtin.begin(), builtin.end());
  const std::size_t patches = size > 0 ? data[0] : 0;
  for (std::size_t i = 0, at = 1; i < patches && at + 4 <= size; ++i, at += 4) {
    const std::size_t offset = data[at] | data[at + 1] << 8 | data[at + 2] << 16;
    bytes[offset % bytes.size()] = data[at + 3];
  }
  return bytes;
}

}  // namespace fuzzing
