// The screen of one frame as the monitor shows it: DAC indices, width x height, for the canvas.
#pragma once

#include <vector>

#include "hw/machine.h"

namespace host::browser {

struct ScreenPicture {
  int width = 0;
  int height = 0;
  std::vector<hw::u8> indices;
};

// The one place where the browser host takes its pictures from the core.
void take_picture(const hw::Frame& frame, ScreenPicture& picture);

}  // namespace host::browser
