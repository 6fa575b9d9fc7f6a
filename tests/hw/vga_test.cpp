#include <gtest/gtest.h>

#include "hw/machine.h"

namespace {

TEST(Vga, ModeSetDefaults) {
  hw::Machine pc;
  pc.set_video_mode(hw::kModeGraphics320x200);
  EXPECT_EQ(pc.vga().crtc().line_compare(), 0x3FF);
  EXPECT_EQ(pc.vga().crtc().start_address(), 0);
}

}  // namespace
