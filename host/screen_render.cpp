#include "host/screen_render.h"

#include "host/text_font.h"

namespace host {

std::array<hw::u8, 768> dac_to_rgb(const std::array<hw::u8, 768>& dac) {
  std::array<hw::u8, 768> rgb{};
  for (std::size_t i = 0; i < 768; ++i) rgb[i] = static_cast<hw::u8>((dac[i] & 0x3F) * 255 / 63);
  return rgb;
}

void render_screen(const hw::Frame& frame, const std::vector<hw::u8>& screen, std::vector<hw::u8>& indices) {
  indices.resize(std::size_t{kScreenWidth} * kScreenHeight);
  if (frame.graphics()) {
    for (int line = 0; line < kScreenHeight; ++line) {
      const hw::u8* source = screen.data() + line * 320;
      hw::u8* row = indices.data() + line * kScreenWidth;
      for (int x = 0; x < 320; ++x) row[2 * x] = row[2 * x + 1] = source[x];
    }
    return;
  }
  // Text mode: characters blink every 32 frames (on for 16, off for 16), the cursor every 16.
  const auto& attribute_palette = hw::text_attribute_palette();
  const auto& font = text_font();
  const bool blink_visible = (frame.number() / 16) % 2 == 0;
  const bool cursor_visible = (frame.number() / 8) % 2 == 0;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const hw::u8 ch = screen[(row * 80 + col) * 2];
      const hw::u8 attribute = screen[(row * 80 + col) * 2 + 1];
      const hw::u8 fg = attribute_palette[attribute & 0x0F];
      const hw::u8 bg = attribute_palette[(attribute >> 4) & 0x07];
      const bool hidden = (attribute & 0x80) && !blink_visible;
      for (int y = 0; y < 16; ++y) {
        hw::u8 bits = hidden ? 0 : font[ch * 16u + y];
        if (cursor_visible && row == frame.cursor_row() && col == frame.cursor_col() && y >= 14) bits = 0xFF;
        hw::u8* out = indices.data() + (row * 16 + y) * kScreenWidth + col * 8;
        for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
  }
}

}  // namespace host
