#include "host/text_font.h"

namespace host {

// Placeholder until the console font is generated at build time: solid blocks for every
// printable character, so text shows where it stands.
const std::array<hw::u8, 256 * 16>& text_font() {
  static const std::array<hw::u8, 256 * 16> font = [] {
    std::array<hw::u8, 256 * 16> f{};
    for (int ch = 33; ch < 256; ++ch) {
      for (int y = 3; y < 13; ++y) f[ch * 16 + y] = 0x7C;
    }
    return f;
  }();
  return font;
}

}  // namespace host
