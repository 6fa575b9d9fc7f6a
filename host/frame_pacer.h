// SPDX-License-Identifier: GPL-3.0-or-later
// When each frame of the virtual clock is due on a host's own clock, for the hosts that show
// a run as it happens (the window, the terminal, the browser page). The frame at virtual time
// t is due at anchor + t, the anchor being the host time of virtual time 0. A host that has
// fallen more than 100 ms behind (a suspended process, a hidden tab, a slow drawing) takes the
// frame's time as now and goes on from there, instead of racing through the frames it missed.
//
// Host times are counted on the host's clock from its own epoch (the steady clock, or the
// page's); the pacer only compares and adds them, and never reads a clock itself.
#pragma once

#include <chrono>
#include <cstdint>

namespace host {

class FramePacer {
 public:
  using HostTime = std::chrono::nanoseconds;
  static constexpr HostTime kReanchorAfter = std::chrono::milliseconds(100);

  // The frame at virtual time `frame_ns` is shown at `now`: the pacing runs on from it.
  void anchor(HostTime now, std::uint64_t frame_ns);
  bool anchored() const { return anchored_; }

  // When the frame at virtual time `frame_ns` is due.
  HostTime due(std::uint64_t frame_ns) const;

  // Anchors the frame at `now` when it was due more than kReanchorAfter before; true when it did.
  bool reanchor_if_behind(HostTime now, std::uint64_t frame_ns);

 private:
  HostTime anchor_{0};  // the host time of virtual time 0
  bool anchored_ = false;
};

// The steady clock as host times, for the native hosts.
inline FramePacer::HostTime steady_clock_now() {
  return std::chrono::duration_cast<FramePacer::HostTime>(std::chrono::steady_clock::now().time_since_epoch());
}
inline std::chrono::steady_clock::time_point on_steady_clock(FramePacer::HostTime time) {
  return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(time));
}

}  // namespace host
