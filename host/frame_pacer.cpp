// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/frame_pacer.h"

namespace host {

void FramePacer::anchor(HostTime now, std::uint64_t frame_ns) {
  anchor_ = now - HostTime(frame_ns);
  anchored_ = true;
}

FramePacer::HostTime FramePacer::due(std::uint64_t frame_ns) const { return anchor_ + HostTime(frame_ns); }

bool FramePacer::reanchor_if_behind(HostTime now, std::uint64_t frame_ns) {
  if (now - due(frame_ns) <= kReanchorAfter) return false;
  anchor(now, frame_ns);
  return true;
}

}  // namespace host
