// SPDX-License-Identifier: GPL-3.0-or-later
// Intro image files: the three blocks concatenated (IntroImage, FontSheet, PictureBlock,
// 188,710 bytes), and the check of every content limit that a valid image keeps.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "intro/image.h"
#include "io/input_file.h"
#include "io/problems.h"

namespace intro {

// One broken limit: the image field it lies in (as the layout names it: "script", "path",
// "glyph_offset", "picture palette" ...), the entry of that field when the limit is one
// entry's (a script byte, a path column, a glyph's byte value, a table or palette entry), and
// what is wrong. line() is the line `retrace check` prints: "field: message", naming the
// limit and the offending value.
struct ImageProblem {
  std::string field;
  std::optional<std::size_t> index;
  std::string message;
  std::string line() const { return field + ": " + message; }
};

// Every broken limit, in the order of the image's checks. Empty when the image is valid.
std::vector<ImageProblem> check_image(const IntroBlocks& blocks);

// What a valid image may not show as meant, in the same records: the scroll text's colours
// all too close to colour 0, the strip's band ("scroll text"), and a palette slot that
// rotates the text's own entries together with the picture's ("script", at the cycle_push).
// Each message names the fix.
std::vector<ImageProblem> check_visibility(const IntroBlocks& blocks);

// "0, 17..20, 31": the entries set in `entries`, runs joined.
std::string describe_entries(const std::array<bool, 256>& entries);

// A one-line description of a valid image.
std::string describe_image(const IntroBlocks& blocks);

// Splits file bytes into the three blocks; on a wrong size, the message says so.
std::optional<IntroBlocks> blocks_from_bytes(std::span<const u8> bytes, std::string& error);
std::vector<u8> bytes_from_blocks(const IntroBlocks& blocks);

// Reads and checks a file (reading no more than an image can hold). On failure `problems`
// gets the lines to print, each starting with the file's name.
// The file read is noted in `inputs` when given, so that no output replaces it.
std::optional<IntroBlocks> load_image_file(const std::string& path, io::Problems& problems,
                                           io::InputsRead* inputs = nullptr);

// Splits and checks file bytes as every reader of image files does: on failure `problems`
// gets the lines to show, each starting with `name` (the file's name).
std::optional<IntroBlocks> checked_blocks_from_bytes(std::span<const u8> bytes, const std::string& name,
                                                     io::Problems& problems);

// The image built into `intro`.
std::span<const u8> builtin_image_bytes();
IntroBlocks builtin_image();

}  // namespace intro
