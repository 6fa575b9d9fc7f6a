// SPDX-License-Identifier: GPL-3.0-or-later
// DOS, INT 21h: character output (02h), "$"-terminated string output (09h), time of day
// (2Ch) and program end (4Ch).
//
// Output goes to the console, which is the BIOS teletype on the text screen (see the video
// service): each character at the cursor, line feed down a row (scrolling at the bottom),
// carriage return to column 0, backspace one column left without erasing, bell nothing on
// screen. A TAB is expanded, as DOS's console does, into blanks up to the next column that is
// a multiple of 8. While no text mode is showing the text does not land on the text screen;
// the host shows it as plain text. Every byte is also kept, as written, as the program's
// standard output.
#include "hw/firmware/data_area.h"
#include "hw/firmware/services.h"
#include "hw/machine.h"

namespace hw {
namespace {

constexpr u8 kTab = 0x09;
constexpr u8 kTabStop = 8;

// One character of console output, written through the BIOS teletype.
void write_console(Machine& machine, u8 ch) {
  machine.dos().output.push_back(ch);
  if (machine.peek(bda::kSegment, bda::kVideoMode) != kModeText80x25) {
    machine.dos().off_screen_output.push_back(ch);
    machine.charge(machine.profile().dos_char_ns);
    return;
  }
  if (ch == kTab) {
    do {
      bios_teletype(machine, ' ');
      machine.charge(machine.profile().dos_char_ns);
    } while (machine.cursor_col() % kTabStop != 0);
    return;
  }
  bios_teletype(machine, ch);
  machine.charge(machine.profile().dos_char_ns);
}

}  // namespace

void dos_service(Machine& machine, Registers& r) {
  machine.charge(machine.profile().dos_call_ns);
  switch (r.ah()) {
    case dos_function::kWriteCharacter:
      write_console(machine, r.dl());
      r.set_al(r.dl() == kTab ? ' ' : r.dl());
      break;
    case dos_function::kWriteString: {
      if (r.ds == nullptr) break;
      // DOS prints up to the first "$". A text with none would run on through memory; here it
      // stops after one full segment.
      u16 at = r.dx;
      for (u32 n = 0; n < kSegmentSize; ++n, ++at) {
        const u8 ch = r.ds->byte(at);
        if (ch == '$') break;
        write_console(machine, ch);
      }
      r.set_al('$');
      break;
    }
    case dos_function::kGetTime: {
      const u32 t = machine.time_of_day_hundredths();
      const u32 seconds = t / 100;
      r.cx = static_cast<u16>(((seconds / 3600) << 8) | ((seconds / 60) % 60));
      r.dx = static_cast<u16>(((seconds % 60) << 8) | (t % 100));
      break;
    }
    case dos_function::kExit:
      // The caller ends the program; nothing to do in DOS's own state.
      break;
    default:
      break;
  }
}

void install_dos(Machine& machine) {
  machine.place_code(kDosServiceAddress, [&machine](Registers& r) { dos_service(machine, r); });
  machine.set_vector(kDosInterrupt, kDosServiceAddress);
}

}  // namespace hw
