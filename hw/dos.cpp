// DOS, INT 21h: character output (02h), "$"-terminated string output (09h), time of day
// (2Ch) and program end (4Ch).
//
// Output goes to the console, which here is the BIOS teletype on the text screen: each
// character at the cursor, line feed down a row (scrolling at the bottom), carriage return to
// column 0, backspace one column left without erasing, bell nothing on screen. In graphics
// mode the text does not land on the text screen; the host shows it as plain text. Every byte
// is also kept in order as the program's standard output.
#include "hw/bios/services.h"
#include "hw/machine.h"

namespace hw {

void dos_service(Machine& m, Registers& r) {
  m.charge(m.profile().dos_call_ns);
  switch (r.ah()) {
    case 0x02:
      m.dos_write_char(r.dl());
      break;
    case 0x09: {
      if (r.ds == nullptr) break;
      // DOS prints up to the first "$". A text with none would run on through memory; here it
      // stops after one full segment.
      u16 at = r.dx;
      for (u32 n = 0; n < kSegmentSize; ++n, ++at) {
        const u8 ch = r.ds->byte(at);
        if (ch == '$') break;
        m.dos_write_char(ch);
      }
      r.set_al('$');
      break;
    }
    case 0x2C: {
      const u32 t = m.time_of_day_hundredths();
      const u32 seconds = t / 100;
      r.cx = static_cast<u16>(((seconds / 3600) << 8) | ((seconds / 60) % 60));
      r.dx = static_cast<u16>(((seconds % 60) << 8) | (t % 100));
      break;
    }
    case 0x4C:
      // The caller ends the program; nothing to do in DOS's own state.
      break;
    default:
      break;
  }
}

void install_dos(Machine& m) {
  m.place_code(kDosService, [&m](Registers& r) { dos_service(m, r); });
  m.poke_word(0, 0x21 * 4, kDosService.offset);
  m.poke_word(0, 0x21 * 4 + 2, kDosService.segment);
}

}  // namespace hw
