// SPDX-License-Identifier: GPL-3.0-or-later
// The proportional text renderer: one text, centred, into the 21 rows of line_buffer.
//
// Codes 33..96 have glyphs; every other code is a 10-pixel blank. Columns are signed 16-bit.
// Only draw_glyph folds small letters to capitals, so inside a text a small letter is
// measured and skipped as a blank.
//
// A text whose advance exceeds the 320-pixel line (kLineWidth) would run its glyph rows past
// the ends of their line rows; each glyph row is clipped to columns 0..319 instead, so such a
// text shows its middle part and the buffer around the line is never touched. The sheet is
// addressed in rows of the screen's width.
#include <algorithm>

#include "roster/roster.h"

namespace roster {
namespace {

bool drawable(u8 c) { return c >= kFirstGlyphCode && c <= kLastGlyphCode; }

int advance_of(const Roster& roster, u8 c) { return glyph_advance(roster.assets.glyph_table, c); }

}  // namespace

s16 measure_centered(const Roster& roster, const hw::Segment& text, u16 offset) {
  const u8 length = text.byte(offset);
  s16 total = 0;
  for (u16 i = 1; i <= length; ++i) {
    total = static_cast<s16>(total + advance_of(roster, text.byte(static_cast<u16>(offset + i))));
  }
  return static_cast<s16>(kLineWidth / 2 - total / 2);  // truncates toward zero
}

void draw_glyph(Roster& roster, s16 x, u8 ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<u8>(ch - ('a' - 'A'));
  if (!drawable(ch)) return;
  const GlyphBox box = glyph_box(roster.assets.glyph_table, ch - kFirstGlyphCode);
  const int last_row = std::min<int>(static_cast<s16>(box.y1 - box.y0), kLineRows - 1);
  const int width = static_cast<s16>(box.x1 - box.x0);
  // The part of the box that lands on the line's columns.
  const int first_column = std::max<int>(x, 0);
  const int end_column = std::min<int>(x + width, kLineWidth);
  if (end_column <= first_column) return;
  const u32 count = static_cast<u32>(end_column - first_column);
  for (int r = 0; r <= last_row; ++r) {
    const u16 from = static_cast<u16>((box.y0 + r) * hw::kGraphicsImageWidth + box.x0 + (first_column - x));
    const u16 to = static_cast<u16>(r * kLineWidth + first_column);
    roster.runtime.move(*roster.glyph_sheet, from, *roster.line_buffer, to, count);
  }
}

void render_line(Roster& roster, const hw::Segment& text, u16 offset) {
  roster.runtime.move(*roster.blank_line, 0, *roster.line_buffer, 0, kLineBytes);
  s16 x = measure_centered(roster, text, offset);
  const u8 length = text.byte(offset);
  for (u16 i = 1; i <= length; ++i) {
    const u8 c = text.byte(static_cast<u16>(offset + i));
    if (drawable(c)) draw_glyph(roster, x, c);
    x = static_cast<s16>(x + advance_of(roster, c));
  }
}

}  // namespace roster
