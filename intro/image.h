// SPDX-License-Identifier: GPL-3.0-or-later
// The intro's data image: the `IntroImage` record (settings, tables, script, end screen, path
// and all of the engine's working storage), the `FontSheet` of glyph pixels and the
// `PictureBlock` with the picture and its palette.
//
// Each block is a packed record of little-endian fields at fixed offsets, checked here at
// compile time, and each lives at offset 0 of a 64 KiB segment of its own. The engine reads
// and writes named fields in place; where it indexes a table with a computed number (a path
// column, a strip byte, a glyph position) it goes through the segment's 16-bit offsets, so
// any data, valid or not, stays inside the segment.
#pragma once

#include <cstddef>
#include <cstring>

#include "hw/types.h"
#include "hw/vga/geometry.h"

namespace intro {

using hw::u16;
using hw::u8;

// A 16-bit little-endian word stored as two bytes, readable at any alignment.
struct Word16 {
  u8 bytes[2];
  u16 get() const {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // One 16-bit load: the compiler does not always merge the two byte loads below.
    u16 value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
#else
    return static_cast<u16>(bytes[0] | (bytes[1] << 8));
#endif
  }
  void set(u16 value) {
    bytes[0] = static_cast<u8>(value);
    bytes[1] = static_cast<u8>(value >> 8);
  }
};

inline constexpr std::size_t kSlotCount = 20;
inline constexpr std::size_t kScriptBytes = 4000;
inline constexpr std::size_t kScrollBufferBytes = 32002;
inline constexpr std::size_t kMaxPathLength = 8001;
inline constexpr std::size_t kMaxGlyphHeight = 50;

// Script command bytes; every other value is a glyph byte.
inline constexpr u8 kCommandRestart = 0xE7;
inline constexpr u8 kCommandFaster = 0xF2;
inline constexpr u8 kCommandSlower = 0xF3;
inline constexpr u8 kCommandCyclePush = 0xFA;
inline constexpr u8 kCommandCyclePopRestore = 0xFB;
inline constexpr u8 kCommandCyclePop = 0xFC;
inline constexpr u8 kCommandPaletteCopy = 0xFD;
constexpr bool is_command_byte(u8 b) {
  return b == kCommandRestart || b == kCommandFaster || b == kCommandSlower || b == kCommandCyclePush ||
         b == kCommandCyclePopRestore || b == kCommandCyclePop || b == kCommandPaletteCopy;
}
constexpr int operand_count(u8 command) {
  return (command == kCommandCyclePush || command == kCommandPaletteCopy) ? 3 : 0;
}

// The values of the three effect selectors, `pre_effect`, `intro_effect` and `exit_effect`.
// The fields are bytes and may hold any value; the image check refuses one that names no
// effect.
enum class PreEffect : u8 { kNone = 1, kFade = 2 };
enum class IntroEffect : u8 { kInstant = 1, kFade = 2, kTiles = 3, kSlide = 4 };
enum class ExitEffect : u8 { kNone = 1, kFade = 2, kTiles = 3, kSlide = 4 };
inline constexpr u8 kLastPreEffect = static_cast<u8>(PreEffect::kFade);
inline constexpr u8 kLastIntroEffect = static_cast<u8>(IntroEffect::kSlide);
inline constexpr u8 kLastExitEffect = static_cast<u8>(ExitEffect::kSlide);

#pragma pack(push, 1)
struct IntroImage {
  u8 lead_zeros[15];
  char banner[32];
  Word16 script_pos;
  Word16 unused_0031;
  u8 scroll_phase;
  u8 fade_palette[768];
  u8 target_palette[768];
  u8 fade_out_steps;
  u8 fade_in_steps;
  u8 unused_0636;
  u8 live_palette[768];
  Word16 tile_step;
  u8 tile_mode;
  u8 scroll_buffer[kScrollBufferBytes];
  Word16 slot_countdown[kSlotCount];
  Word16 copy_src_start;
  Word16 copy_src_end;
  Word16 copy_dst_start;
  Word16 copy_length;
  Word16 copy_dst_index;
  Word16 split_line;
  u8 reserved_area[315];
  u8 exit_text[50];
  u8 tile_order_in[160];
  u8 tile_order_out[160];
  u8 pre_effect;
  u8 intro_effect;
  u8 exit_effect;
  Word16 slide_in_step;
  Word16 slide_out_step;
  Word16 last_slot;
  Word16 slot_first[kSlotCount];
  Word16 slot_start[kSlotCount];
  Word16 slot_end[kSlotCount];
  Word16 slot_length[kSlotCount];
  Word16 slot_delay[kSlotCount];
  Word16 glyph_height;
  Word16 glyph_width;
  Word16 glyph_offset[256];
  Word16 unused_8bf2;
  Word16 scroll_speed;
  u8 script[kScriptBytes];
  Word16 end_screen_size;
  u8 end_screen[hw::kTextScreenBytes];
  Word16 row_delta[kMaxGlyphHeight];
  Word16 path_length;
  Word16 path[kMaxPathLength];
};

struct FontSheet {
  u8 pixels[hw::kFrameBytes];
};

struct PictureBlock {
  u8 header[6];
  u8 palette[768];
  u8 pixels[hw::kFrameBytes];
};
#pragma pack(pop)

static_assert(sizeof(IntroImage) == 59936);
static_assert(offsetof(IntroImage, banner) == 0x000F);
static_assert(offsetof(IntroImage, script_pos) == 0x002F);
static_assert(offsetof(IntroImage, scroll_phase) == 0x0033);
static_assert(offsetof(IntroImage, fade_palette) == 0x0034);
static_assert(offsetof(IntroImage, target_palette) == 0x0334);
static_assert(offsetof(IntroImage, fade_out_steps) == 0x0634);
static_assert(offsetof(IntroImage, fade_in_steps) == 0x0635);
static_assert(offsetof(IntroImage, live_palette) == 0x0637);
static_assert(offsetof(IntroImage, tile_step) == 0x0937);
static_assert(offsetof(IntroImage, tile_mode) == 0x0939);
static_assert(offsetof(IntroImage, scroll_buffer) == 0x093A);
static_assert(offsetof(IntroImage, slot_countdown) == 0x863C);
static_assert(offsetof(IntroImage, copy_src_start) == 0x8664);
static_assert(offsetof(IntroImage, copy_dst_index) == 0x866C);
static_assert(offsetof(IntroImage, split_line) == 0x866E);
static_assert(offsetof(IntroImage, reserved_area) == 0x8670);
static_assert(offsetof(IntroImage, exit_text) == 0x87AB);
static_assert(offsetof(IntroImage, tile_order_in) == 0x87DD);
static_assert(offsetof(IntroImage, tile_order_out) == 0x887D);
static_assert(offsetof(IntroImage, pre_effect) == 0x891D);
static_assert(offsetof(IntroImage, intro_effect) == 0x891E);
static_assert(offsetof(IntroImage, exit_effect) == 0x891F);
static_assert(offsetof(IntroImage, slide_in_step) == 0x8920);
static_assert(offsetof(IntroImage, slide_out_step) == 0x8922);
static_assert(offsetof(IntroImage, last_slot) == 0x8924);
static_assert(offsetof(IntroImage, slot_first) == 0x8926);
static_assert(offsetof(IntroImage, slot_start) == 0x894E);
static_assert(offsetof(IntroImage, slot_end) == 0x8976);
static_assert(offsetof(IntroImage, slot_length) == 0x899E);
static_assert(offsetof(IntroImage, slot_delay) == 0x89C6);
static_assert(offsetof(IntroImage, glyph_height) == 0x89EE);
static_assert(offsetof(IntroImage, glyph_width) == 0x89F0);
static_assert(offsetof(IntroImage, glyph_offset) == 0x89F2);
static_assert(offsetof(IntroImage, scroll_speed) == 0x8BF4);
static_assert(offsetof(IntroImage, script) == 0x8BF6);
static_assert(offsetof(IntroImage, end_screen_size) == 0x9B96);
static_assert(offsetof(IntroImage, end_screen) == 0x9B98);
static_assert(offsetof(IntroImage, row_delta) == 0xAB38);
static_assert(offsetof(IntroImage, path_length) == 0xAB9C);
static_assert(offsetof(IntroImage, path) == 0xAB9E);
static_assert(sizeof(FontSheet) == 64000);
static_assert(sizeof(PictureBlock) == 64774);
static_assert(offsetof(PictureBlock, palette) == 6);
static_assert(offsetof(PictureBlock, pixels) == 774);

inline constexpr std::size_t kImageFileBytes = sizeof(IntroImage) + sizeof(FontSheet) + sizeof(PictureBlock);
static_assert(kImageFileBytes == 188710);

// Segment offsets of the tables that the engine reaches by offset rather than by field name.
inline constexpr u16 kScrollBufferOffset = static_cast<u16>(offsetof(IntroImage, scroll_buffer));
inline constexpr u16 kFadePaletteOffset = static_cast<u16>(offsetof(IntroImage, fade_palette));
inline constexpr u16 kEndScreenOffset = static_cast<u16>(offsetof(IntroImage, end_screen));
inline constexpr u16 kExitTextOffset = static_cast<u16>(offsetof(IntroImage, exit_text));
inline constexpr u16 kTileOrderInOffset = static_cast<u16>(offsetof(IntroImage, tile_order_in));
inline constexpr u16 kTileOrderOutOffset = static_cast<u16>(offsetof(IntroImage, tile_order_out));
inline constexpr u16 kPicturePaletteOffset = static_cast<u16>(offsetof(PictureBlock, palette));
inline constexpr u16 kPicturePixelsOffset = static_cast<u16>(offsetof(PictureBlock, pixels));

// The three blocks, each at offset 0 of its own segment.
struct IntroBlocks {
  hw::Segment image;
  hw::Segment font;
  hw::Segment picture;

  // Named access to the fields. The records hold only bytes, so any segment content is a
  // valid record.
  IntroImage& fields() { return *reinterpret_cast<IntroImage*>(image.data()); }
  const IntroImage& fields() const { return *reinterpret_cast<const IntroImage*>(image.data()); }
  PictureBlock& picture_block() { return *reinterpret_cast<PictureBlock*>(picture.data()); }
  const PictureBlock& picture_block() const { return *reinterpret_cast<const PictureBlock*>(picture.data()); }
};

// Writes the state fields with the values every show starts from, and the layout's fixed
// areas (the zero lead, the reserved area, the strip's end marker). Content fields are left
// as they are.
void set_start_state(IntroImage& image);

}  // namespace intro
