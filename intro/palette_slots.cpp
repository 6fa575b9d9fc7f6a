// SPDX-License-Identifier: GPL-3.0-or-later
// Palette slots: ranges of the picture's colours that rotate while the scroller runs, and the
// palette commands of the script that start, end and refresh them.
//
// The slots form a stack of 20 in six parallel tables of the image; `last_slot` is the top
// (0xFFFF: none). Every colour is worked on in `live_palette` and reaches the DAC through
// write_dac (3C8h, then red, green, blue per entry on 3C9h). `upload_slots` ends every scroller
// frame and sends each active range; `rotate_slots` runs after it, so a step shows one frame
// after it is made.
//
// Data a valid image never holds, and what the engine does with it:
//  - a push while 20 slots are active is dropped: the tables have no 21st entry, and the 20
//    active slots go on as they were;
//  - a pop (with or without restore) while no slot is active does nothing, so `last_slot`
//    stays 0xFFFF instead of wrapping;
//  - a push with b <= a makes an empty slot: it is pushed, so later pops still pair with
//    their pushes, but it sends and rotates nothing (`slot_length` 0);
//  - a `palette_copy` with b <= a copies nothing; one whose destination runs past entry 255
//    copies only the entries up to 255 (the DAC would wrap to entry 0, `live_palette` has
//    nothing behind its last entry);
//  - slot tables or a `last_slot` that hold something no push can make (only a broken image
//    can start that way) are clipped to the 20 slots and to the 768 bytes of the palette.
#include <algorithm>
#include <span>

#include "intro/intro.h"

namespace intro {
namespace {

constexpr u16 kNoSlot = 0xFFFF;
constexpr u16 kPaletteBytes = 768;

// Slots 0 .. active_slots() - 1 are active.
u16 active_slots(const IntroImage& image) {
  const u16 top = image.last_slot.get();
  if (top == kNoSlot) return 0;
  return static_cast<u16>(std::min<unsigned>(top + 1u, kSlotCount));
}

// A byte range of a palette, cut to whole entries inside its 768 bytes.
struct PaletteRange {
  u16 start = 0;
  u16 length = 0;
};

PaletteRange clip_range(unsigned start, unsigned length) {
  if (start >= kPaletteBytes) return {};
  length = std::min(length, kPaletteBytes - start);
  return {static_cast<u16>(start), static_cast<u16>(length - length % 3)};
}

PaletteRange slot_range(const IntroImage& image, u16 slot) {
  return clip_range(image.slot_start[slot].get(), image.slot_length[slot].get());
}

// Sends `length` bytes of `live_palette` from byte `start` to the DAC from entry `first`.
void send_live(Intro& intro, u16 first, PaletteRange range) {
  if (range.length == 0) return;
  intro.machine.write_dac(static_cast<u8>(first),
                          std::span<const u8>(intro.image.live_palette + range.start, range.length));
}

void restore_from_picture(Intro& intro, PaletteRange range, u16 destination) {
  const u8* picture_palette = intro.blocks.picture_block().palette;
  std::copy_n(picture_palette + range.start, range.length, intro.image.live_palette + destination);
}

}  // namespace

void cycle_push(Intro& intro, u8 a, u8 b, u8 d) {
  IntroImage& image = intro.image;
  const u16 active = active_slots(image);
  if (active == kSlotCount) return;
  const u16 slot = active;
  image.last_slot.set(slot);
  image.slot_first[slot].set(a);
  image.slot_start[slot].set(static_cast<u16>(a * 3));
  image.slot_end[slot].set(static_cast<u16>(b * 3));
  image.slot_length[slot].set(static_cast<u16>(b > a ? (b - a) * 3 : 0));
  image.slot_delay[slot].set(d);
  image.slot_countdown[slot].set(0);
}

void cycle_pop_restore(Intro& intro) {
  IntroImage& image = intro.image;
  const u16 active = active_slots(image);
  if (active == 0) return;
  const u16 top = static_cast<u16>(active - 1);
  const PaletteRange range = slot_range(image, top);
  restore_from_picture(intro, range, range.start);
  send_live(intro, image.slot_first[top].get(), range);
  image.last_slot.set(static_cast<u16>(top - 1));  // slot 0 leaves 0xFFFF: none active
}

void cycle_pop(Intro& intro) {
  IntroImage& image = intro.image;
  const u16 active = active_slots(image);
  if (active == 0) return;
  image.last_slot.set(static_cast<u16>(active - 2));
}

void palette_copy(Intro& intro, u8 a, u8 b, u8 c) {
  IntroImage& image = intro.image;
  image.copy_src_start.set(static_cast<u16>(a * 3));
  image.copy_src_end.set(static_cast<u16>(b * 3));
  image.copy_dst_index.set(c);
  image.copy_dst_start.set(static_cast<u16>(c * 3));
  const unsigned wanted = b > a ? (b - a) * 3u : 0u;
  const u16 length = clip_range(c * 3u, wanted).length;
  image.copy_length.set(length);
  restore_from_picture(intro, {static_cast<u16>(a * 3), length}, static_cast<u16>(c * 3));
  send_live(intro, c, {static_cast<u16>(c * 3), length});
}

void upload_slots(Intro& intro) {
  const IntroImage& image = intro.image;
  const u16 active = active_slots(image);
  for (u16 slot = 0; slot < active; ++slot) send_live(intro, image.slot_first[slot].get(), slot_range(image, slot));
}

void rotate_slots(Intro& intro) {
  IntroImage& image = intro.image;
  const u16 active = active_slots(image);
  for (u16 slot = 0; slot < active; ++slot) {
    const u16 delay = image.slot_delay[slot].get();
    const u16 countdown = image.slot_countdown[slot].get();
    if (delay != 0 && countdown != 0) {
      image.slot_countdown[slot].set(static_cast<u16>(countdown - 1));
      continue;
    }
    image.slot_countdown[slot].set(delay);
    const PaletteRange range = slot_range(image, slot);
    if (range.length == 0) continue;
    // The first entry is held aside, the rest move down one entry, and it goes in at the end.
    u8* first = image.live_palette + range.start;
    std::copy_n(first, 3, intro.rotate_temp.begin());
    std::copy(first + 3, first + range.length, first);
    std::copy_n(intro.rotate_temp.begin(), 3, first + range.length - 3);
  }
}

}  // namespace intro
