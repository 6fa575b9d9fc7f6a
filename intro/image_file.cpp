// SPDX-License-Identifier: GPL-3.0-or-later
#include "intro/image_file.h"

#include <cstring>

#include "io/input_file.h"

namespace intro {

std::optional<IntroBlocks> blocks_from_bytes(std::span<const u8> bytes, std::string& error) {
  if (bytes.size() != kImageFileBytes) {
    error = "not an intro image: " + std::to_string(bytes.size()) + " bytes, expected " +
            std::to_string(kImageFileBytes) + " (IntroImage 59936 + FontSheet 64000 + PictureBlock 64774)";
    return std::nullopt;
  }
  IntroBlocks blocks;
  std::memcpy(blocks.image.data(), bytes.data(), sizeof(IntroImage));
  std::memcpy(blocks.font.data(), bytes.data() + sizeof(IntroImage), sizeof(FontSheet));
  std::memcpy(blocks.picture.data(), bytes.data() + sizeof(IntroImage) + sizeof(FontSheet), sizeof(PictureBlock));
  return blocks;
}

std::vector<u8> bytes_from_blocks(const IntroBlocks& blocks) {
  std::vector<u8> bytes(kImageFileBytes);
  std::memcpy(bytes.data(), blocks.image.data(), sizeof(IntroImage));
  std::memcpy(bytes.data() + sizeof(IntroImage), blocks.font.data(), sizeof(FontSheet));
  std::memcpy(bytes.data() + sizeof(IntroImage) + sizeof(FontSheet), blocks.picture.data(), sizeof(PictureBlock));
  return bytes;
}

std::optional<IntroBlocks> load_image_file(const std::string& path, io::Problems& problems, io::InputsRead* inputs) {
  std::string reason;
  const auto file = io::read_input_file(path, kImageFileBytes, "intro image", reason);
  if (!file) {
    problems.add({path}, "cannot read: " + reason);
    return std::nullopt;
  }
  if (inputs) inputs->note(path, file->identity);
  const std::span<const u8> bytes(reinterpret_cast<const u8*>(file->bytes.data()), file->bytes.size());
  return checked_blocks_from_bytes(bytes, path, problems);
}

std::optional<IntroBlocks> checked_blocks_from_bytes(std::span<const u8> bytes, const std::string& name,
                                                     io::Problems& problems) {
  std::string error;
  auto blocks = blocks_from_bytes(bytes, error);
  if (!blocks) {
    problems.add({name}, error);
    return std::nullopt;
  }
  const std::vector<ImageProblem> broken = check_image(*blocks);
  for (const ImageProblem& problem : broken) problems.add({name}, problem.line());
  if (!broken.empty()) return std::nullopt;
  return blocks;
}

}  // namespace intro
