// SPDX-License-Identifier: GPL-3.0-or-later
// The show's frames as a display of another rate shows them. The VGA gives 70 frames a second;
// a 60 Hz display draws the newest frame at each refresh and so leaves one in six out. A
// frame that holds a one-frame change (host/one_frame_change.h: a bolt's flash) is not left
// out: it is drawn at the next refresh instead of the newest, the display one frame behind
// until the next frame it leaves out, which is then one without such a change.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "host/one_frame_change.h"
#include "hw/host_interface.h"

namespace host::browser {

struct DisplayedFrame {
  ShownScreen shown;
  hw::u64 number = 0;
  bool drawn = false;
};

class DisplayFrames {
 public:
  // judge_every_frame: look for one-frame changes in every frame, also in those a refresh
  // drew anyway (for test mode's record); otherwise only in frames that were left out.
  explicit DisplayFrames(bool judge_every_frame = false) : judge_every_frame_(judge_every_frame) {}

  // The show's next frame, due on the display now.
  void add(const hw::Frame& frame);
  // At a refresh of the display: the frame to draw, or nullptr when the one drawn last
  // stays. The pointer holds until the next call of either.
  const DisplayedFrame* at_refresh();

  // The newest frame added (its picture empty before the first).
  const DisplayedFrame& newest() const { return newest_; }
  // The numbers of the frames found to hold one-frame changes, oldest first.
  const std::vector<hw::u64>& one_frame_changes() const { return one_frame_changes_; }

 private:
  bool judge_every_frame_;
  hw::ScreenImage picture_;  // kept up to date from each frame's changed rows
  hw::u64 added_ = 0;
  // The last three frames added, oldest first: a frame is judged once its successor is in.
  DisplayedFrame before_, held_, newest_;
  std::deque<DisplayedFrame> kept_;  // one-frame changes left out, to draw at the next refreshes
  DisplayedFrame drawing_;           // what at_refresh handed out of kept_
  std::vector<hw::u64> one_frame_changes_;
};

}  // namespace host::browser
