// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: turns a binary file into a C++ source that returns its bytes, so the programs
// carry their content inside them.
//   embed INPUT OUTPUT.cpp NAMESPACE FUNCTION
#include <cstdio>
#include <string>

#include "io/input_file.h"
#include "io/output_file.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: embed INPUT OUTPUT.cpp NAMESPACE FUNCTION\n");
    return 2;
  }
  std::string reason;
  const auto input = io::read_input_file(argv[1], 16 << 20, "embedded content", reason);
  if (!input) {
    std::fprintf(stderr, "embed: cannot read %s: %s\n", argv[1], reason.c_str());
    return 1;
  }
  const std::string& bytes = input->bytes;
  std::string source = "// Generated from " + std::string(argv[1]) +
                       " by tools/embed. Do not edit.\n#include <cstdint>\n#include <span>\n\n";
  source += "namespace " + std::string(argv[3]) + " {\nnamespace {\nconst std::uint8_t kBytes[" +
            std::to_string(bytes.empty() ? 1 : bytes.size()) + "] = {\n";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    source += std::to_string(static_cast<unsigned char>(bytes[i])) + ",";
    if (i % 32 == 31) source += "\n";
  }
  source += "};\n}  // namespace\n\nstd::span<const std::uint8_t> " + std::string(argv[4]) + "() { return {kBytes, " +
            std::to_string(bytes.size()) + "}; }\n\n}  // namespace " + argv[3] + "\n";
  if (const std::string failure = io::write_whole_file(argv[2], source); !failure.empty()) {
    std::fprintf(stderr, "embed: cannot write %s: %s\n", argv[2], failure.c_str());
    return 1;
  }
  return 0;
}
