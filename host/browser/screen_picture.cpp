#include "host/browser/screen_picture.h"

#include "host/screen_render.h"

namespace host::browser {

void take_picture(const hw::Frame& frame, ScreenPicture& picture) {
  static std::vector<hw::u8> screen;
  frame.scan_out(screen);
  render_screen(frame, screen, picture.indices);
  picture.width = kScreenWidth;
  picture.height = kScreenHeight;
}

}  // namespace host::browser
