#include "intro/image_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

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

std::optional<IntroBlocks> load_image_file(const std::string& path, std::vector<std::string>& errors) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errors.push_back(path + ": cannot open: " + std::strerror(errno));
    return std::nullopt;
  }
  const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto blocks = blocks_from_bytes(bytes, error);
  if (!blocks) {
    errors.push_back(path + ": " + error);
    return std::nullopt;
  }
  for (const std::string& problem : check_image(*blocks)) errors.push_back(path + ": " + problem);
  if (!errors.empty()) return std::nullopt;
  return blocks;
}

}  // namespace intro
