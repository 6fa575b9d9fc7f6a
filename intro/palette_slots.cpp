// Palette slots: ranges of the picture's colours that rotate while the scroller runs.
#include "intro/intro.h"

namespace intro {

void upload_slots(Intro&) {}
void rotate_slots(Intro&) {}

}  // namespace intro
