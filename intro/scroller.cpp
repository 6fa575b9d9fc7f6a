// SPDX-License-Identifier: GPL-3.0-or-later
// The path scroller: a strip of glyphs, `glyph_height` rows tall, that moves every frame along
// the path over the picture, and the script reader that feeds it one glyph at a time.
//
// The strip lies in `scroll_buffer`, row after row, each row `path_length` visible columns
// followed by a margin of `glyph_width` bytes that takes the next glyph. Each frame: fetch a
// glyph when one is due (carrying out the commands met on the way), shift the whole strip left
// by `scroll_speed` bytes in one forward move, wait for the retrace, copy the visible columns
// to the screen at their path positions, and send the active palette slots.
//
// Data a valid image never holds, and what the engine does with it:
//  - The script is read inside its 4000 bytes only: a read past its last byte wraps to
//    script[0], as if a restart stood behind the field. A fetch that reads 4000 bytes (a full
//    pass, operands included) without meeting a glyph byte gives up: it places no glyph, the
//    margin keeps what it held, and the phase restarts as after a glyph. No valid script needs
//    more than 4000 reads for one glyph (from a glyph at p: to its restart, then from
//    script[0] up to a first glyph that lies at or before p), so this changes nothing for
//    those.
//  - `slower` at speed 0 gives 65535 and `faster` past 255 gives 256 and up, 16 bits as
//    stored. A speed of at least the strip's size moves nothing (there are no bytes v places
//    further on), and the phase adds only the speed's low 8 bits, so at 256 the strip jumps a
//    whole row a frame while no further glyph is fetched until the speed comes down again.
//  - The strip is only as many whole rows as fit in `scroll_buffer` and have a `row_delta`
//    entry (at most 50): rows beyond those are neither filled, shifted nor drawn, so no other
//    field of the image is ever written. A row longer than the buffer leaves no strip at all.
//    Columns past the 8001 entries of the `path` table are not drawn.
//  - Glyph positions wrap within the FontSheet's 64 KiB segment; a glyph running past the
//    sheet's end takes bytes from behind it or from its start, never from outside.
//  - A path position plus row offset wraps at 65536: offsets 64000..65535 land in display
//    memory behind the frame that nothing shows, higher sums land at the top of the frame.
#include <algorithm>

#include "intro/intro.h"

namespace intro {
namespace {

using hw::u32;

constexpr u16 kScriptEnd = static_cast<u16>(kScriptBytes);
constexpr u16 kNoPosition = 0xFFFF;  // the position before script[0]

// The strip as it fits in `scroll_buffer`.
struct Strip {
  u32 stride = 0;   // bytes per row: visible columns plus margin
  u16 rows = 0;     // rows that fit
  u16 columns = 0;  // visible columns that the path table can place
  u16 margin = 0;   // first margin column: `path_length`
  u32 bytes() const { return stride * rows; }
};

Strip strip_of(const IntroImage& image) {
  Strip strip;
  strip.margin = image.path_length.get();
  strip.stride = u32{image.path_length.get()} + image.glyph_width.get();
  const u32 fitting_rows = strip.stride == 0 ? u32{kMaxGlyphHeight} : static_cast<u32>(kScrollBufferBytes / strip.stride);
  strip.rows = static_cast<u16>(std::min<u32>({image.glyph_height.get(), kMaxGlyphHeight, fitting_rows}));
  strip.columns = static_cast<u16>(std::min<u32>(image.path_length.get(), kMaxPathLength));
  return strip;
}

u16 strip_offset(u32 byte) { return static_cast<u16>(kScrollBufferOffset + byte); }

// The script reader's cursor: one add-then-read per byte, kept inside the field and counted,
// so that a fetch can give up after a full pass.
class ScriptReader {
 public:
  explicit ScriptReader(Intro& intro) : intro_(intro) {}

  bool exhausted() const { return reads_ >= kScriptBytes; }

  u8 next() {
    IntroImage& image = intro_.image;
    u16 position = static_cast<u16>(image.script_pos.get() + 1);
    if (position >= kScriptEnd) position = 0;
    image.script_pos.set(position);
    ++reads_;
    return image.script[position];
  }

 private:
  Intro& intro_;
  unsigned reads_ = 0;
};

// Reads up to the next glyph byte, carrying out every command on the way. False when a full
// pass met no glyph.
bool read_glyph_byte(Intro& intro, u8& glyph) {
  IntroImage& image = intro.image;
  ScriptReader reader(intro);
  while (!reader.exhausted()) {
    const u8 b = reader.next();
    switch (b) {
      case kCommandRestart:
        image.script_pos.set(kNoPosition);
        break;
      case kCommandFaster:
        image.scroll_speed.set(static_cast<u16>(image.scroll_speed.get() + 1));
        break;
      case kCommandSlower:
        image.scroll_speed.set(static_cast<u16>(image.scroll_speed.get() - 1));
        break;
      case kCommandCyclePush: {
        // Operands are raw bytes, a command value among them included.
        const u8 first = reader.next();
        const u8 end = reader.next();
        const u8 delay = reader.next();
        cycle_push(intro, first, end, delay);
        break;
      }
      case kCommandCyclePopRestore:
        cycle_pop_restore(intro);
        break;
      case kCommandCyclePop:
        cycle_pop(intro);
        break;
      case kCommandPaletteCopy: {
        const u8 first = reader.next();
        const u8 end = reader.next();
        const u8 destination = reader.next();
        palette_copy(intro, first, end, destination);
        break;
      }
      default:
        glyph = b;
        return true;
    }
  }
  return false;
}

// Copies the glyph into the margin of every strip row.
void place_glyph(Intro& intro, const Strip& strip, u8 glyph) {
  const IntroImage& image = intro.image;
  hw::Segment& buffer = intro.blocks.image;
  const hw::Segment& font = intro.blocks.font;
  const u16 width = image.glyph_width.get();
  const u16 origin = image.glyph_offset[glyph].get();
  for (u16 r = 0; r < strip.rows; ++r) {
    const u16 sheet_row = static_cast<u16>(origin + r * 320u);
    const u32 margin = r * strip.stride + strip.margin;
    for (u16 i = 0; i < width; ++i) {
      buffer.set_byte(strip_offset(margin + i), font.byte(static_cast<u16>(sheet_row + i)));
    }
  }
}

// Every byte of the strip takes the value that stood `speed` bytes further on: one forward
// move over the whole strip, so the last columns of a row take the first ones of the row below.
void shift_strip(Intro& intro, const Strip& strip) {
  const u32 speed = intro.image.scroll_speed.get();
  const u32 bytes = strip.bytes();
  if (speed == 0 || speed >= bytes) return;
  intro.blocks.image.move_forward(strip_offset(0), strip_offset(speed), bytes - speed);
}

// The visible columns go to the screen row by row, column by column: where two strip pixels
// land on one screen byte, the later one shows. Colour 0 is drawn like any other.
void blit_strip(Intro& intro, const Strip& strip) {
  const IntroImage& image = intro.image;
  const hw::Segment& buffer = intro.blocks.image;
  hw::DisplayWindow& screen = intro.machine.vga_frame();
  u16 row_offset = 0;
  for (u16 r = 0; r < strip.rows; ++r) {
    row_offset = static_cast<u16>(row_offset + image.row_delta[r].get());
    const u32 row = r * strip.stride;
    screen.write_scattered(strip.columns, [&](u32 c, u16& offset, u8& value) {
      offset = static_cast<u16>(image.path[c].get() + row_offset);
      value = buffer.byte(strip_offset(row + c));
    });
  }
}

}  // namespace

void scroll_frame(Intro& intro) {
  IntroImage& image = intro.image;
  const Strip strip = strip_of(image);

  // A glyph is due once the phase reaches glyph_width - 1, and on every frame at speed 0.
  const u8 threshold = static_cast<u8>(static_cast<u8>(image.glyph_width.get()) - 1);
  if (image.scroll_speed.get() == 0 || image.scroll_phase >= threshold) {
    u8 glyph = 0;
    const bool found = read_glyph_byte(intro, glyph);
    image.scroll_phase = 0;
    if (found) place_glyph(intro, strip, glyph);
  }

  // The speed as the commands of this frame left it.
  shift_strip(intro, strip);
  image.scroll_phase = static_cast<u8>(image.scroll_phase + static_cast<u8>(image.scroll_speed.get()));

  intro.machine.wait_retrace();
  blit_strip(intro, strip);
  upload_slots(intro);
}

}  // namespace intro
