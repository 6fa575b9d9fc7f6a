// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/browser/frame_hash.h"

#include <array>

namespace host::browser {

namespace {

// The reflected polynomial EDB88320h, eight bytes a step ("slicing by 8"): table[k][b] is the
// CRC of byte b followed by k zero bytes, so eight table look-ups replace eight shift rounds.
using Tables = std::array<std::array<hw::u32, 256>, 8>;

Tables make_tables() {
  Tables tables{};
  for (hw::u32 n = 0; n < 256; ++n) {
    hw::u32 c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (hw::u32 n = 0; n < 256; ++n) {
    for (std::size_t k = 1; k < 8; ++k) tables[k][n] = tables[0][tables[k - 1][n] & 0xFFu] ^ (tables[k - 1][n] >> 8);
  }
  return tables;
}

}  // namespace

hw::u32 crc32_of(const hw::u8* data, std::size_t size) {
  static const Tables t = make_tables();
  hw::u32 c = 0xFFFFFFFFu;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const hw::u32 low = c ^ (hw::u32{data[i]} | hw::u32{data[i + 1]} << 8 | hw::u32{data[i + 2]} << 16 |
                             hw::u32{data[i + 3]} << 24);
    c = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^
        t[3][data[i + 4]] ^ t[2][data[i + 5]] ^ t[1][data[i + 6]] ^ t[0][data[i + 7]];
  }
  for (; i < size; ++i) c = t[0][(c ^ data[i]) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

}  // namespace host::browser
