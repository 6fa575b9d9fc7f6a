// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/browser/display_frames.h"

#include <utility>

#include "host/screen_render.h"

namespace host::browser {

namespace {
// More one-frame changes left out than this in a row (a picture that flickers at the VGA's
// rate) are not all kept: the display would fall behind the show.
constexpr std::size_t kMostKept = 2;
}  // namespace

void DisplayFrames::add(const hw::Frame& frame) {
  // The changed rows are asked of every frame, so each set is relative to the picture kept.
  const hw::RowSet rows = frame.changed_rows();
  if (added_ == 0) frame.picture(picture_);
  else if (!rows.empty()) frame.picture(picture_, rows);

  std::swap(before_, held_);
  std::swap(held_, newest_);
  newest_.shown.screen = picture_;
  newest_.shown.rgb = dac_to_rgb(frame.dac());
  newest_.shown.t_ns = frame.t_ns();
  newest_.number = frame.number();
  newest_.drawn = false;
  ++added_;

  if (added_ < 3 || (held_.drawn && !judge_every_frame_)) return;
  if (!is_one_frame_change(before_.shown, held_.shown, newest_.shown)) return;
  one_frame_changes_.push_back(held_.number);
  if (!held_.drawn) {
    if (kept_.size() == kMostKept) kept_.pop_front();
    kept_.push_back(held_);
  }
}

const DisplayedFrame* DisplayFrames::at_refresh() {
  if (!kept_.empty()) {
    drawing_ = std::move(kept_.front());
    kept_.pop_front();
    drawing_.drawn = true;
    return &drawing_;
  }
  if (added_ == 0 || newest_.drawn) return nullptr;
  newest_.drawn = true;
  return &newest_;
}

}  // namespace host::browser
