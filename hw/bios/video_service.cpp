// The VGA BIOS, INT 10h: mode set (AH=00h), cursor shape (01h), cursor position (02h, 03h),
// teletype (0Eh), current mode (0Fh) and the DAC block functions (AX=1012h load, 1017h read).
//
// The cursor shape goes straight into the CRTC's Cursor Start and End registers (CH: start
// scan line, bit 5 hides the cursor; CL: end scan line), and the BIOS data area keeps the
// same two bytes.
//
// A mode set programs the CRTC for the mode (start address 0, line compare 3FFh: no split),
// loads the mode's default DAC colours, clears the screen (mode 13h: all display memory to 0;
// mode 3: spaces in attribute 07h) and puts the cursor at row 0, column 0.
#include "hw/bios/data_area.h"
#include "hw/bios/services.h"
#include "hw/machine.h"

namespace hw {

namespace {
// The BIOS data area's copy of the cursor shape: Cursor Start in the high byte, End in the low.
void keep_cursor_shape(Machine& m) {
  const auto& crtc = m.vga().crtc().state().registers;
  m.poke_word(bda::kSegment, bda::kCursorShape, static_cast<u16>((crtc[kCrtcCursorStart] << 8) | crtc[kCrtcCursorEnd]));
}
}  // namespace

void bios_video_service(Machine& m, Registers& r) {
  m.charge(m.profile().bios_call_ns);
  switch (r.ah()) {
    case 0x00: {
      const u8 mode = r.al() & 0x7F;
      if (mode != kModeGraphics320x200 && mode != kModeText80x25) break;  // modes this VGA leaves alone
      m.vga().set_mode(mode);
      m.poke(bda::kSegment, bda::kVideoMode, mode);
      m.poke_word(bda::kSegment, bda::kScreenColumns, mode == kModeText80x25 ? 80 : 40);
      m.poke(bda::kSegment, bda::kScreenRowsMinusOne, 24);
      m.poke_word(bda::kSegment, bda::kCrtcPort, kCrtcIndex);
      keep_cursor_shape(m);
      m.poke(bda::kSegment, bda::kActivePage, 0);
      m.set_cursor(0, 0);
      // Clearing memory costs what writing it costs.
      m.charge((mode == kModeGraphics320x200 ? kFrameBytes : kTextScreenBytes) * m.profile().display_byte_ns);
      break;
    }
    case 0x01: {
      auto& crtc = m.vga().crtc().state().registers;
      crtc[kCrtcCursorStart] = static_cast<u8>(r.ch() & (cursor_disable | cursor_scan_line_bits));
      crtc[kCrtcCursorEnd] = static_cast<u8>((crtc[kCrtcCursorEnd] & ~cursor_scan_line_bits) | (r.cl() & cursor_scan_line_bits));
      keep_cursor_shape(m);
      break;
    }
    case 0x02:
      m.set_cursor(r.dh(), r.dl());
      break;
    case 0x03:
      r.dx = static_cast<u16>((m.cursor_row() << 8) | m.cursor_col());
      r.cx = m.peek_word(bda::kSegment, bda::kCursorShape);
      break;
    case 0x0E:
      m.dos_write_char(r.al());
      break;
    case 0x0F:
      r.set_al(m.vga().mode());
      r.set_ah(static_cast<u8>(m.peek_word(bda::kSegment, bda::kScreenColumns)));
      r.bx = 0;
      break;
    case 0x10: {
      auto& dac = m.vga().dac().state();
      if (r.al() == 0x12 && r.ds != nullptr) {
        for (u16 i = 0; i < r.cx; ++i) {
          const u8 entry = static_cast<u8>(r.bx + i);
          for (u16 c = 0; c < 3; ++c) {
            dac.colours[entry * 3u + c] = r.ds->byte(static_cast<u16>(r.dx + i * 3u + c)) & 0x3F;
          }
          m.charge(m.profile().bios_dac_entry_ns);
        }
      } else if (r.al() == 0x17 && r.es != nullptr) {
        for (u16 i = 0; i < r.cx; ++i) {
          const u8 entry = static_cast<u8>(r.bx + i);
          for (u16 c = 0; c < 3; ++c) {
            r.es->set_byte(static_cast<u16>(r.dx + i * 3u + c), dac.colours[entry * 3u + c]);
          }
          m.charge(m.profile().bios_dac_entry_ns);
        }
      }
      break;
    }
    default:
      break;
  }
}

void install_bios(Machine& m) {
  m.place_code(kBiosKeyboardInterrupt, [&m](Registers& r) { bios_keyboard_interrupt(m, r); });
  m.place_code(kBiosVideoService, [&m](Registers& r) { bios_video_service(m, r); });
  m.place_code(kBiosKeyboardService, [&m](Registers& r) { bios_keyboard_service(m, r); });
  const auto set_vector = [&m](u8 number, FarPointer to) {
    m.poke_word(0, static_cast<u16>(number * 4), to.offset);
    m.poke_word(0, static_cast<u16>(number * 4 + 2), to.segment);
  };
  set_vector(0x09, kBiosKeyboardInterrupt);
  set_vector(0x10, kBiosVideoService);
  set_vector(0x16, kBiosKeyboardService);
  m.poke_word(bda::kSegment, bda::kBufferStart, bda::kKeyboardBuffer);
  m.poke_word(bda::kSegment, bda::kBufferEndPointer, bda::kKeyboardBufferEnd);
  m.poke_word(bda::kSegment, bda::kKeyboardHead, bda::kKeyboardBuffer);
  m.poke_word(bda::kSegment, bda::kKeyboardTail, bda::kKeyboardBuffer);
  m.poke(bda::kSegment, bda::kShiftFlags, 0);
}

}  // namespace hw
