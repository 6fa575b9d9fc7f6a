// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/problems.h"

namespace authoring {

bool read_whole_file(const std::string& path, std::string& bytes, std::string& error, std::size_t max_bytes,
                     io::InputsRead* inputs) {
  auto file = io::read_input_file(path, max_bytes, "show source", error);
  if (!file) return false;
  if (inputs) inputs->note(path, file->identity);
  bytes = std::move(file->bytes);
  return true;
}

}  // namespace authoring
