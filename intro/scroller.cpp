// The path scroller: a strip of glyphs that moves every frame along the path over the picture.
#include "intro/intro.h"

namespace intro {

void scroll_frame(Intro& intro) {
  intro.pc.wait_retrace();
  upload_slots(intro);
}

}  // namespace intro
