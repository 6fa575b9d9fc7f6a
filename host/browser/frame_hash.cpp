#include "host/browser/frame_hash.h"

#include <array>

namespace host::browser {

namespace {

// The reflected polynomial EDB88320h, one table entry per byte value.
std::array<hw::u32, 256> make_table() {
  std::array<hw::u32, 256> table{};
  for (hw::u32 n = 0; n < 256; ++n) {
    hw::u32 c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

}  // namespace

hw::u32 crc32_of(const hw::u8* data, std::size_t size) {
  static const std::array<hw::u32, 256> table = make_table();
  hw::u32 c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

}  // namespace host::browser
