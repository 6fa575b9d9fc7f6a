// SPDX-License-Identifier: GPL-3.0-or-later
// The intro player: one fixed engine run by its data image.
//
// `Intro` is everything the engine works on: the emulated PC, the three blocks of the image,
// the saved keyboard vector of the filter and the one triple of storage outside the image
// that the palette rotation uses. Every operation below is a step of the show as its
// algorithm reads; `run_intro` runs them from start to exit.
#pragma once

#include <array>

#include "hw/machine.h"
#include "intro/image.h"

namespace intro {

// Where the keyboard filter lies in the intro's code segment.
inline constexpr hw::FarPointer kKeyFilterAddress{0x0A30, 0x0FB4};

struct Intro {
  Intro(hw::Machine& running_on, IntroBlocks& image_blocks);

  hw::Machine& machine;
  IntroBlocks& blocks;
  IntroImage& image;
  hw::FarPointer previous_key_handler{};
  std::array<u8, 3> rotate_temp{};
};

// Program flow and keyboard filter.
void run_intro(Intro& intro);
void install_key_filter(Intro& intro);
void remove_key_filter(Intro& intro);
void key_filter(Intro& intro, hw::Registers& registers);

// Transitions.
void run_pre_effect(Intro& intro);
void run_intro_effect(Intro& intro);
void run_exit_effect(Intro& intro);
void show_picture(Intro& intro);
void fade_in(Intro& intro);
void fade_to_black(Intro& intro, bool as_exit_effect);
void tile_reveal(Intro& intro);
void tile_clear(Intro& intro);
void tile_sequence(Intro& intro, u16 order_offset);
void copy_tile(Intro& intro, u8 code);
void clear_tile(Intro& intro, u8 code);
void slide_in(Intro& intro);
void slide_out(Intro& intro);
void load_picture_palette(Intro& intro);
void copy_picture_on_retrace(Intro& intro);

// Path scroller and script reader.
void scroll_frame(Intro& intro);

// Palette slots and palette commands.
void cycle_push(Intro& intro, u8 a, u8 b, u8 d);
void cycle_pop_restore(Intro& intro);
void cycle_pop(Intro& intro);
void palette_copy(Intro& intro, u8 a, u8 b, u8 c);
void upload_slots(Intro& intro);
void rotate_slots(Intro& intro);

}  // namespace intro
