// Intro image files: the three blocks concatenated (IntroImage, FontSheet, PictureBlock,
// 188,710 bytes), and the check of every content limit that a valid image keeps.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "intro/image.h"
#include "io/input_file.h"
#include "io/problems.h"

namespace intro {

// One line per broken limit, naming the field, the limit and the offending value. Empty when
// the image is valid.
std::vector<std::string> check_image(const IntroBlocks& blocks);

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
