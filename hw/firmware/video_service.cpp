// SPDX-License-Identifier: GPL-3.0-or-later
// The VGA BIOS, INT 10h: mode set (AH=00h), cursor shape (01h), cursor position (02h, 03h),
// scroll up (06h), teletype (0Eh), current mode (0Fh) and the DAC block functions (AX=1012h
// load, 1017h read).
//
// The cursor shape (CH: start scan line, bit 5 hides the cursor; CL: end scan line) is kept
// as given in the BIOS data area, and AH=03h reports it so. What reaches the CRTC's Cursor
// Start and End registers goes through the VGA BIOS's cursor emulation, on by default (bit 0
// of 0040:0087h clear; INT 10h AH=12h BL=34h switches it): the BIOS takes the shape as one
// for the CGA's 8-line cell and scales it to the 16-line cell, so the CGA's underline 0607h
// shows on lines 13-14 as the VGA's own 0D0Eh does.
//
// A mode set programs the CRTC for the mode (start address 0, line compare 3FFh: no split),
// loads the mode's default DAC colours, clears the screen (mode 13h: all display memory to 0;
// mode 3: spaces in attribute 07h), records the mode and its geometry in the BIOS data area
// and puts the cursor at row 0, column 0.
//
// The teletype writes at the cursor of the text screen: bell does nothing on screen,
// backspace moves one column left without erasing (not past column 0), line feed moves one
// row down, carriage return to column 0; any other character is written into the cell,
// which keeps its attribute, and the cursor moves on, to the next row after the last column.
// Moving down from the last row scrolls the screen up one row and blanks the new bottom row
// in attribute 07h. In graphics modes this BIOS draws no characters.
//
// The cursor position lives in the BIOS data area (page 0) and, for the display, in the CRTC's
// cursor location registers.
#include <algorithm>

#include "hw/firmware/data_area.h"
#include "hw/firmware/services.h"
#include "hw/machine.h"

namespace hw {
namespace {

// The text geometry the mode set records: columns per row and rows per screen.
struct ModeGeometry {
  u16 columns;
  u8 rows;
};
constexpr ModeGeometry geometry_of(u8 mode) {
  return mode == kModeText80x25 ? ModeGeometry{80, 25} : ModeGeometry{40, 25};
}

constexpr u8 kBlankAttribute = 0x07;  // light grey on black

constexpr u8 kBell = 0x07;
constexpr u8 kBackspace = 0x08;
constexpr u8 kLineFeed = 0x0A;
constexpr u8 kCarriageReturn = 0x0D;

u16 screen_columns(const Machine& machine) { return machine.peek_word(bda::kSegment, bda::kScreenColumns); }
u8 screen_rows(const Machine& machine) {
  return static_cast<u8>(machine.peek(bda::kSegment, bda::kScreenRowsMinusOne) + 1);
}
bool text_mode(const Machine& machine) { return machine.peek(bda::kSegment, bda::kVideoMode) == kModeText80x25; }

// The BIOS data area's copy of the cursor shape: Cursor Start in the high byte, End in the low.
void keep_cursor_shape(Machine& machine) {
  const auto& crtc = machine.vga().crtc().state().registers;
  const u16 shape = static_cast<u16>((crtc[kCrtcCursorStart] << 8) | crtc[kCrtcCursorEnd]);
  machine.poke_word(bda::kSegment, bda::kCursorShape, shape);
}

// A text cursor's first and last scan line in the cell, as AH=01h takes them (CH, CL).
struct CursorShape {
  u8 start, end;
};

// The VGA BIOS's cursor emulation: the Cursor Start and End that AH=01h programs for `shape`,
// taken as a shape for the CGA's 8-line cell, in a cell of `cell_height` lines.
CursorShape emulated_cursor_shape(CursorShape shape, u8 cell_height) {
  // A hidden cursor, or lines beyond what a register holds, go to the CRTC as given.
  if (((shape.start | shape.end) & ~kCursorScanLineBits) != 0) return shape;
  const u8 last = static_cast<u8>(cell_height - 1);
  if (shape.end < shape.start) {
    // A shape that wraps round the cell: from its end line to the bottom (none if it ends on 0).
    if (shape.end == 0) return shape;
    return {shape.end, last};
  }
  if (shape.end <= 3) return shape;  // a cursor in the top lines stays there
  if (shape.start + 2 < shape.end) {
    // A tall cursor reaches the bottom line: from its own start if that is near the top,
    // else from half-way down.
    return {shape.start > 2 ? static_cast<u8>(cell_height / 2) : shape.start, last};
  }
  // A cursor of up to three lines keeps its height and moves to the bottom, which in a cell of
  // more than 13 lines is the last line but one (the CGA underline becomes 0D0Eh).
  const u8 bottom = cell_height > 13 ? static_cast<u8>(last - 1) : last;
  return {static_cast<u8>(shape.start - shape.end + bottom), bottom};
}

void set_cursor_shape(Machine& machine, u8 start, u8 end) {
  CursorShape shown{start, end};
  if ((machine.peek(bda::kSegment, bda::kVideoControl) & bda::kCursorEmulationOff) == 0) {
    shown = emulated_cursor_shape(shown, kTextCellHeight);
  }
  auto& crtc = machine.vga().crtc().state().registers;
  crtc[kCrtcCursorStart] = static_cast<u8>(shown.start & (kCursorDisable | kCursorScanLineBits));
  crtc[kCrtcCursorEnd] =
      static_cast<u8>((crtc[kCrtcCursorEnd] & ~kCursorScanLineBits) | (shown.end & kCursorScanLineBits));
  machine.poke_word(bda::kSegment, bda::kCursorShape, static_cast<u16>(start << 8 | end));
}

// Moves the text rows top..bottom, columns left..right up by `lines` and fills the rows that
// come free with spaces in `attribute`; 0 lines (or more than the window holds) blanks it.
void scroll_up(Machine& machine, u8 lines, u8 attribute, u8 top, u8 left, u8 bottom, u8 right) {
  const u16 columns = screen_columns(machine);
  bottom = std::min<u8>(bottom, static_cast<u8>(screen_rows(machine) - 1));
  right = static_cast<u8>(std::min<u16>(right, static_cast<u16>(columns - 1)));
  if (top > bottom || left > right) return;
  const u8 height = static_cast<u8>(bottom - top + 1);
  if (lines == 0 || lines > height) lines = height;
  auto& text = machine.vga().text_memory();
  const auto cell = [&](unsigned row, unsigned col) { return (row * columns + col) * 2u; };
  const unsigned width_bytes = (right - left + 1u) * 2u;
  for (unsigned row = top; row + lines <= bottom; ++row) {
    std::copy_n(text.begin() + cell(row + lines, left), width_bytes, text.begin() + cell(row, left));
  }
  for (unsigned row = bottom + 1u - lines; row <= bottom; ++row) {
    for (unsigned col = left; col <= right; ++col) {
      text[cell(row, col)] = ' ';
      text[cell(row, col) + 1] = attribute;
    }
  }
}

void set_mode(Machine& machine, u8 mode) {
  if (mode != kModeGraphics320x200 && mode != kModeText80x25) return;  // modes this VGA leaves alone
  machine.vga().set_mode(mode);
  const ModeGeometry geometry = geometry_of(mode);
  machine.poke(bda::kSegment, bda::kVideoMode, mode);
  machine.poke_word(bda::kSegment, bda::kScreenColumns, geometry.columns);
  machine.poke(bda::kSegment, bda::kScreenRowsMinusOne, static_cast<u8>(geometry.rows - 1));
  machine.poke_word(bda::kSegment, bda::kCrtcPort, kCrtcIndex);
  keep_cursor_shape(machine);
  machine.poke(bda::kSegment, bda::kActivePage, 0);
  bios_set_cursor(machine, 0, 0);
  // Clearing memory costs what writing it costs.
  machine.charge((mode == kModeGraphics320x200 ? kFrameBytes : kTextScreenBytes) * machine.profile().display_byte_ns);
}

void dac_block(Machine& machine, Registers& r) {
  auto& dac = machine.vga().dac().state();
  if (r.al() == video_function::kSetDacBlock && r.ds != nullptr) {
    for (u16 i = 0; i < r.cx; ++i) {
      const u8 entry = static_cast<u8>(r.bx + i);
      for (u16 c = 0; c < 3; ++c) {
        dac.colours[entry * 3u + c] = r.ds->byte(static_cast<u16>(r.dx + i * 3u + c)) & 0x3F;
      }
      machine.charge(machine.profile().bios_dac_entry_ns);
    }
  } else if (r.al() == video_function::kReadDacBlock && r.es != nullptr) {
    for (u16 i = 0; i < r.cx; ++i) {
      const u8 entry = static_cast<u8>(r.bx + i);
      for (u16 c = 0; c < 3; ++c) {
        r.es->set_byte(static_cast<u16>(r.dx + i * 3u + c), dac.colours[entry * 3u + c]);
      }
      machine.charge(machine.profile().bios_dac_entry_ns);
    }
  }
}

}  // namespace

void bios_set_cursor(Machine& machine, u8 row, u8 col) {
  machine.poke(bda::kSegment, bda::kCursorColumn, col);
  machine.poke(bda::kSegment, bda::kCursorRow, row);
  // Cursor Location High and Low take the cell straight away; the OUTs cost nothing beyond
  // the call that moves the cursor.
  const u16 location = static_cast<u16>(row * screen_columns(machine) + col);
  auto& registers = machine.vga().crtc().state().registers;
  registers[kCrtcCursorLocationHigh] = static_cast<u8>(location >> 8);
  registers[kCrtcCursorLocationLow] = static_cast<u8>(location);
}

void bios_teletype(Machine& machine, u8 ch) {
  if (!text_mode(machine)) return;
  const u16 columns = screen_columns(machine);
  const u8 rows = screen_rows(machine);
  u8 row = machine.cursor_row();
  u16 col = machine.cursor_col();
  switch (ch) {
    case kBell:
      return;
    case kBackspace:
      if (col > 0) --col;
      break;
    case kLineFeed:
      ++row;
      break;
    case kCarriageReturn:
      col = 0;
      break;
    default:
      machine.vga().text_memory()[(row * columns + col) * 2u] = ch;
      if (++col == columns) {
        col = 0;
        ++row;
      }
      break;
  }
  if (row == rows) {
    scroll_up(machine, 1, kBlankAttribute, 0, 0, static_cast<u8>(rows - 1), static_cast<u8>(columns - 1));
    row = static_cast<u8>(rows - 1);
  }
  bios_set_cursor(machine, row, static_cast<u8>(col));
}

void bios_video_service(Machine& machine, Registers& r) {
  machine.charge(machine.profile().bios_call_ns);
  switch (r.ah()) {
    case video_function::kSetMode:
      set_mode(machine, r.al() & 0x7F);
      break;
    case video_function::kSetCursorShape:
      set_cursor_shape(machine, r.ch(), r.cl());
      break;
    case video_function::kSetCursorPosition:
      bios_set_cursor(machine, r.dh(), r.dl());
      break;
    case video_function::kGetCursorPosition:
      r.dx = static_cast<u16>((machine.cursor_row() << 8) | machine.cursor_col());
      r.cx = machine.peek_word(bda::kSegment, bda::kCursorShape);
      break;
    case video_function::kScrollUp:
      if (text_mode(machine)) scroll_up(machine, r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      break;
    case video_function::kTeletype:
      bios_teletype(machine, r.al());
      break;
    case video_function::kGetMode:
      r.set_al(machine.vga().mode());
      r.set_ah(static_cast<u8>(screen_columns(machine)));
      r.bx = 0;
      break;
    case video_function::kPalette:
      dac_block(machine, r);
      break;
    default:
      break;
  }
}

}  // namespace hw
