// What the monitor shows: the adapter's scan-out of mode 13h and of text mode.
#include <algorithm>

#include "hw/vga/adapter.h"
#include "hw/vga/text_font.h"

namespace hw {

void VgaAdapter::scan_out_graphics(const DisplayLatch& latch, u8* out) const {
  const std::size_t mask = kDisplayMemoryBytes - 1;
  const std::size_t start = std::size_t{latch.start_address} * 4;
  for (std::size_t line = 0; line < kScanLines; ++line) {
    std::size_t base;
    if (line <= latch.line_compare) {
      base = start + (line / 2) * 320;
    } else {
      base = ((line - latch.line_compare - 1) / 2) * 320;
    }
    u8* row = out + line * 320;
    base &= mask;
    if (base + 320 <= kDisplayMemoryBytes) {
      std::copy_n(display_memory_.begin() + static_cast<std::ptrdiff_t>(base), 320, row);
    } else {
      for (std::size_t x = 0; x < 320; ++x) row[x] = display_memory_[(base + x) & mask];
    }
  }
}

void VgaAdapter::scan_out_text(const DisplayLatch& latch, u64 frame_number, u8* out) const {
  const auto& font = text_font();
  const auto& registers = crtc_.state().registers;
  const u8 pel_mask = dac_.state().pel_mask;
  // The VGA's own frame counter: characters blink every 32 frames, the cursor every 16.
  const bool blinking_shown = (frame_number / 16) % 2 == 0;
  const bool cursor_shown = (frame_number / 8) % 2 == 0 && (registers[kCrtcCursorStart] & cursor_disable) == 0;
  const int cursor_first = registers[kCrtcCursorStart] & cursor_scan_line_bits;
  const int cursor_last = registers[kCrtcCursorEnd] & cursor_scan_line_bits;
  // Text memory is addressed in cells of a character and an attribute byte; the start
  // address and the cursor location both count cells.
  const std::size_t cell_mask = kTextMemoryBytes / 2 - 1;
  const std::size_t cursor_cell = (std::size_t{crtc_.cursor_location()} - latch.start_address) & cell_mask;

  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextColumns; ++col) {
      const std::size_t cell = static_cast<std::size_t>(row * kTextColumns + col);
      const std::size_t at = ((latch.start_address + cell) & cell_mask) * 2;
      const u8 code = text_memory_[at];
      const u8 attribute = text_memory_[at + 1];
      const TextColours colours = text_colours(attribute);
      const u8 foreground = colours.foreground & pel_mask;
      const u8 background = colours.background & pel_mask;
      const bool hidden = (attribute & 0x80) != 0 && !blinking_shown;
      // The line-drawing characters run on through the ninth dot, so their lines join.
      const bool line_graphics = code >= 0xC0 && code <= 0xDF;
      const bool has_cursor = cursor_shown && cell == cursor_cell;
      const u8* glyph = font.data() + std::size_t{code} * 16;
      for (int y = 0; y < kTextCellHeight; ++y) {
        // Nine dots, bit 8 the leftmost.
        unsigned dots = hidden ? 0u : unsigned{glyph[y]} << 1;
        if (line_graphics) dots |= (dots >> 1) & 1u;
        if (has_cursor && y >= cursor_first && y <= cursor_last) dots = 0x1FF;
        u8* line = out + static_cast<std::size_t>(row * kTextCellHeight + y) * kTextImageWidth +
                   static_cast<std::size_t>(col * kTextCellWidth);
        for (int x = 0; x < kTextCellWidth; ++x) line[x] = (dots & (0x100u >> x)) != 0 ? foreground : background;
      }
    }
  }
}

void VgaAdapter::picture(const DisplayLatch& latch, u64 frame_number, ScreenImage& out) const {
  out.height = kScreenImageHeight;
  if (latch.mode == kModeGraphics320x200) {
    out.width = kGraphicsImageWidth;
    out.indices.resize(kScanOutBytes);
    scan_out_graphics(latch, out.indices.data());
    if (const u8 pel_mask = dac_.state().pel_mask; pel_mask != 0xFF) {
      for (u8& index : out.indices) index &= pel_mask;
    }
    return;
  }
  out.width = kTextImageWidth;
  out.indices.resize(std::size_t{kTextImageWidth} * kScreenImageHeight);
  scan_out_text(latch, frame_number, out.indices.data());
}

}  // namespace hw
