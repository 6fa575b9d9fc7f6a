// Build step: turns a binary file into a C++ source that returns its bytes, so the programs
// carry their content inside them.
//   embed INPUT OUTPUT.cpp NAMESPACE FUNCTION
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: embed INPUT OUTPUT.cpp NAMESPACE FUNCTION\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "embed: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string temporary = std::string(argv[2]) + ".tmp";
  std::FILE* out = std::fopen(temporary.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "embed: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fprintf(out, "// Generated from %s by tools/embed. Do not edit.\n#include <cstdint>\n#include <span>\n\n", argv[1]);
  std::fprintf(out, "namespace %s {\nnamespace {\nconst std::uint8_t kBytes[%zu] = {\n", argv[3], bytes.empty() ? 1 : bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::fprintf(out, "%u,%s", bytes[i], (i % 32 == 31) ? "\n" : "");
  }
  std::fprintf(out, "};\n}  // namespace\n\nstd::span<const std::uint8_t> %s() { return {kBytes, %zu}; }\n\n}  // namespace %s\n",
               argv[4], bytes.size(), argv[3]);
  if (std::fclose(out) != 0 || std::rename(temporary.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "embed: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
