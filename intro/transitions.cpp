// The three transition points of the show: the pre-effect on the screen the program starts
// from, the intro effect that brings the picture in, and the exit effect.
#include <algorithm>

#include "intro/intro.h"

namespace intro {

void run_pre_effect(Intro&) {}

void run_intro_effect(Intro& intro) {
  if (intro.image.intro_effect == 1) show_picture(intro);
}

void run_exit_effect(Intro&) {}

void load_picture_palette(Intro& intro) { intro.pc.set_dac_block(0, 256, intro.blocks.picture, kPicturePaletteOffset); }

void show_picture(Intro& intro) {
  load_picture_palette(intro);
  intro.pc.vga_frame().copy_from(0, intro.blocks.picture, kPicturePixelsOffset, 64000);
}

}  // namespace intro
