// SPDX-License-Identifier: GPL-3.0-or-later
// The live hosts' frame pacing: each frame due at its virtual time after the anchor, and a
// host more than 100 ms behind going on from now instead of racing through the frames.
#include <gtest/gtest.h>

#include <chrono>

#include "host/frame_pacer.h"

namespace {

using namespace std::chrono_literals;
using host::FramePacer;

constexpr std::uint64_t kFrameNs = 14'268'123;  // one frame at 70.086 Hz

TEST(FramePacer, FramesAreDueAfterTheAnchorAndALateHostGoesOnFromNow) {
  FramePacer pacer;
  EXPECT_FALSE(pacer.anchored());
  pacer.anchor(5s, 2 * kFrameNs);  // a run's first frame, shown at 5 s
  ASSERT_TRUE(pacer.anchored());
  EXPECT_EQ(pacer.due(2 * kFrameNs), 5s);
  EXPECT_EQ(pacer.due(3 * kFrameNs), 5s + std::chrono::nanoseconds(kFrameNs));

  struct Step {
    const char* what;
    FramePacer::HostTime late_by;  // how long after the frame's due time the host asks
    bool reanchors;
  } steps[] = {
      {"early", -3ms, false},
      {"on time", 0ms, false},
      {"late, but not yet 100 ms", 100ms, false},
      {"past 100 ms", 100ms + 1ns, true},
  };
  std::uint64_t frame_ns = 3 * kFrameNs;
  for (const Step& step : steps) {
    const FramePacer::HostTime due = pacer.due(frame_ns);
    const FramePacer::HostTime now = due + step.late_by;
    EXPECT_EQ(pacer.reanchor_if_behind(now, frame_ns), step.reanchors) << step.what;
    // A frame re-anchored is due now, and the next one a frame after it; otherwise nothing moves.
    EXPECT_EQ(pacer.due(frame_ns), step.reanchors ? now : due) << step.what;
    EXPECT_EQ(pacer.due(frame_ns + kFrameNs), pacer.due(frame_ns) + std::chrono::nanoseconds(kFrameNs)) << step.what;
    frame_ns += kFrameNs;
  }
}

}  // namespace
