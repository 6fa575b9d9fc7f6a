// SPDX-License-Identifier: GPL-3.0-or-later
// The three transition points of the show: the pre-effect on the screen the program starts
// from, the intro effect that brings the picture in, and the exit effect that takes the last
// screen away before text mode returns.
//
// The effects work only through the DAC (BIOS 1012h/1017h block load and read), through
// `vga_frame`, and through the CRTC start address and line compare. The fades never wait for
// a retrace: their pace is that of 64 block uploads. The tile sequences and the slides make
// one step per vertical retrace.
//
// A slide moves the picture with the line compare alone: with the start address at 7FFFh the
// lines above the split show memory that nothing writes (blank), the lines below it show
// `vga_frame` from its top. Lowering the split raises the picture into view; raising it sinks
// the picture out of view.
//
// Data a valid image never holds, and what the engine does with it:
//  - A tile code of 160..255 names a tile row 10..15, below the frame: that step draws
//    nothing, and its frame passes as any other, so a sequence is always 160 frames.
//  - A `slide_in_step` of 0 is taken as 400: the slide is two frames, blank then the whole
//    picture. A step that does not divide 400 (or is larger than 400) makes its last move a
//    shorter one that lands on 0, so the slide ends with the picture in place.
//  - A `slide_out_step` of 0 is taken as 402: one frame to a blank screen. Values past 511,
//    which the nine line compare bits cannot hold, are written as 511, the bottom of the
//    register's range and below the 400 lines: the last frame is blank, as it is for every
//    valid step, and the slide takes at most 402 frames.
//  - A fade step counter found at 0 (the pre-effect and the fade-in take theirs as stored)
//    wraps to 255 at its first step: the fade runs 256 steps instead of 64 and ends as usual.
#include <algorithm>

#include "intro/intro.h"

namespace intro {
namespace {

using hw::u32;

constexpr u16 kFadeSteps = 64;
constexpr u16 kTileCount = 160;
constexpr u16 kTileSize = 20;
constexpr u16 kTileRows = 10;
constexpr u16 kFrameBytes = static_cast<u16>(hw::kFrameBytes);

// Start address in memory that `vga_frame` does not reach: the lines above a split are blank.
constexpr u16 kBlankStartAddress = 0x7FFF;
constexpr u16 kVisibleScanLines = hw::kScreenImageHeight;
constexpr u16 kSlideOutEnd = kVisibleScanLines + 1;       // the slide out runs while the split is at most this
constexpr u16 kLineCompareLimit = 511;   // nine bits

void upload_fade_palette(Intro& intro) { intro.machine.set_dac_block(0, 256, intro.blocks.image, kFadePaletteOffset); }

void copy_picture_pixels(Intro& intro) {
  intro.machine.vga_frame().copy_from(0, intro.blocks.picture, kPicturePixelsOffset, kFrameBytes);
}

// Offset of pixel row r of a tile in both the picture and `vga_frame`; false for a tile row
// below the frame.
bool tile_row_offset(u8 code, u16 r, u16& offset) {
  const u16 tile_row = code >> 4;
  const u16 tile_column = code & 0x0F;
  if (tile_row >= kTileRows) return false;
  offset = static_cast<u16>((tile_row * kTileSize + r) * hw::kGraphicsImageWidth + tile_column * kTileSize);
  return true;
}

}  // namespace

void run_pre_effect(Intro& intro) {
  if (static_cast<PreEffect>(intro.image.pre_effect) == PreEffect::kFade) fade_to_black(intro, false);
}

void run_intro_effect(Intro& intro) {
  switch (static_cast<IntroEffect>(intro.image.intro_effect)) {
    case IntroEffect::kInstant:
      show_picture(intro);
      break;
    case IntroEffect::kFade:
      fade_in(intro);
      break;
    case IntroEffect::kTiles:
      tile_reveal(intro);
      break;
    case IntroEffect::kSlide:
      slide_in(intro);
      break;
    default:
      break;  // no effect: the scroller starts on the cleared screen
  }
}

void run_exit_effect(Intro& intro) {
  switch (static_cast<ExitEffect>(intro.image.exit_effect)) {
    case ExitEffect::kFade:
      fade_to_black(intro, true);
      break;
    case ExitEffect::kTiles:
      tile_clear(intro);
      break;
    case ExitEffect::kSlide:
      slide_out(intro);
      break;
    default:
      break;  // none, and every value without an effect
  }
}

void load_picture_palette(Intro& intro) {
  intro.machine.set_dac_block(0, 256, intro.blocks.picture, kPicturePaletteOffset);
}

void copy_picture_on_retrace(Intro& intro) {
  intro.machine.wait_retrace();
  copy_picture_pixels(intro);
}

void show_picture(Intro& intro) {
  load_picture_palette(intro);
  copy_picture_pixels(intro);
}

void fade_in(Intro& intro) {
  IntroImage& image = intro.image;
  std::fill(std::begin(image.fade_palette), std::end(image.fade_palette), u8{0});
  std::copy_n(intro.blocks.picture_block().palette, 768, image.target_palette);
  upload_fade_palette(intro);
  copy_picture_pixels(intro);  // everything black: nothing shows yet
  // Each step brings every component one unit nearer its target; after 64 steps every 6-bit
  // value has arrived.
  do {
    for (std::size_t i = 0; i < 768; ++i) {
      if (image.fade_palette[i] != image.target_palette[i]) ++image.fade_palette[i];
    }
    upload_fade_palette(intro);
    --image.fade_in_steps;
  } while (image.fade_in_steps != 0);
}

void fade_to_black(Intro& intro, bool as_exit_effect) {
  IntroImage& image = intro.image;
  intro.machine.read_dac_block(0, 256, intro.blocks.image, kFadePaletteOffset);
  if (as_exit_effect) {
    image.fade_out_steps = kFadeSteps;
    image.fade_in_steps = kFadeSteps;
  }
  // 64 steps of one unit each darken every 6-bit component to 0; the screen's content stays.
  do {
    for (u8& component : image.fade_palette) {
      if (component != 0) --component;
    }
    upload_fade_palette(intro);
    --image.fade_out_steps;
  } while (image.fade_out_steps != 0);
}

void tile_reveal(Intro& intro) {
  load_picture_palette(intro);  // the cleared screen takes the colour of picture entry 0
  intro.image.tile_mode = 0;
  tile_sequence(intro, kTileOrderInOffset);
}

void tile_clear(Intro& intro) {
  intro.image.tile_mode = 1;
  tile_sequence(intro, kTileOrderOutOffset);
}

void tile_sequence(Intro& intro, u16 order_offset) {
  IntroImage& image = intro.image;
  image.tile_step.set(0);
  do {
    const u8 code = intro.blocks.image.byte(static_cast<u16>(order_offset + image.tile_step.get()));
    if (image.tile_mode == 0) {
      copy_tile(intro, code);
    } else {
      clear_tile(intro, code);
    }
    intro.machine.wait_retrace();
    image.tile_step.set(static_cast<u16>(image.tile_step.get() + 1));
  } while (image.tile_step.get() < kTileCount);
}

void copy_tile(Intro& intro, u8 code) {
  for (u16 r = 0; r < kTileSize; ++r) {
    u16 offset = 0;
    if (!tile_row_offset(code, r, offset)) return;
    intro.machine.vga_frame().copy_from(offset, intro.blocks.picture, static_cast<u16>(kPicturePixelsOffset + offset),
                                   kTileSize);
  }
}

void clear_tile(Intro& intro, u8 code) {
  for (u16 r = 0; r < kTileSize; ++r) {
    u16 offset = 0;
    if (!tile_row_offset(code, r, offset)) return;
    intro.machine.vga_frame().fill(offset, 0, kTileSize);
  }
}

void slide_in(Intro& intro) {
  IntroImage& image = intro.image;
  u16 step = image.slide_in_step.get();
  if (step == 0) step = kVisibleScanLines;
  load_picture_palette(intro);
  intro.machine.wait_retrace();
  intro.machine.set_start_address(kBlankStartAddress);
  copy_picture_on_retrace(intro);  // into `vga_frame` unseen: the split lies below the screen
  // Split values 400, 400 - s, ..., 0, one per retrace; a step that overshoots lands on 0.
  image.split_line.set(kVisibleScanLines);
  intro.machine.set_line_compare(image.split_line.get());
  while (image.split_line.get() != 0) {
    const u16 line = image.split_line.get();
    image.split_line.set(line > step ? static_cast<u16>(line - step) : u16{0});
    intro.machine.set_line_compare(image.split_line.get());
  }
}

void slide_out(Intro& intro) {
  IntroImage& image = intro.image;
  u16 step = image.slide_out_step.get();
  if (step == 0) step = kSlideOutEnd + 1;
  intro.machine.wait_retrace();
  intro.machine.set_start_address(kBlankStartAddress);
  // Split values s, 2s, ... up to the first above 401, one per retrace.
  image.split_line.set(0);
  do {
    const u32 next = u32{image.split_line.get()} + step;
    image.split_line.set(static_cast<u16>(std::min<u32>(next, kLineCompareLimit)));
    intro.machine.set_line_compare(image.split_line.get());
  } while (image.split_line.get() <= kSlideOutEnd);
}

}  // namespace intro
