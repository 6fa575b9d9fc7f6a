// SPDX-License-Identifier: GPL-3.0-or-later
// What a host sees of the emulated PC, and what it may do to it: the frame it is handed at
// every start of vertical retrace, the keyboard it may type on while it holds one, and the one
// call it implements (`Host::present`). A window, a terminal, a browser page and the headless
// capture are all hosts.
#pragma once

#include <array>
#include <vector>

#include "hw/keyboard.h"
#include "hw/types.h"
#include "hw/vga/adapter.h"

namespace hw {

// The host ends the run (window closed, frame budget reached, signal).
struct HostStop {};

// The screen as it stood at one start of vertical retrace.
class Frame {
 public:
  Frame(u64 number, u64 t_ns, DisplayLatch latch, const VgaAdapter& vga)
      : number_(number), t_ns_(t_ns), latch_(latch), vga_(vga) {}

  u64 number() const { return number_; }
  u64 t_ns() const { return t_ns_; }
  const DisplayLatch& latch() const { return latch_; }
  bool graphics() const { return latch_.mode == kModeGraphics320x200; }
  const std::array<u8, 768>& dac() const { return vga_.dac().state().colours; }
  // What the monitor shows, in either mode, as DAC indices (VgaAdapter::picture).
  void picture(ScreenImage& out) const { vga_.picture(latch_, number_, out); }
  // Only the lines in `only` (changed_rows()), into `out` holding the picture of the frame
  // those changes are relative to.
  void picture(ScreenImage& out, const RowSet& only) const { vga_.picture(latch_, number_, out, &only); }
  // The picture's scan lines that can differ from the picture of the last frame a host asked
  // this of (VgaAdapter::changed_rows): a host that asks for every frame redraws only these
  // rows. Frames a host does not ask about cost nothing and fold into the next it asks about.
  RowSet changed_rows() const { return vga_.changed_rows(latch_, number_); }
  // The screen dump of traces and dumps. Mode 13h: the 400 scan lines (kScanOutBytes) as the
  // display memory holds them. Mode 3: the 4,000 bytes of the text screen.
  void scan_out(std::vector<u8>& out) const;
  // Mode 13h: scan line `line` of the dump, 320 bytes, in display memory or copied into
  // `wrapped` (VgaAdapter::scan_line).
  const u8* scan_line(int line, u8* wrapped) const { return vga_.scan_line(latch_, line, wrapped); }
  // Mode 3: the dump's kTextScreenBytes, where text memory holds them.
  const u8* text_dump() const { return vga_.text_memory().data(); }

 private:
  u64 number_;
  u64 t_ns_;
  DisplayLatch latch_;
  const VgaAdapter& vga_;
};

// What a host may do to the machine while it holds a frame: type on its keyboard.
class KeyInput {
 public:
  virtual ~KeyInput() = default;
  virtual void press(KeyCode key) = 0;
  virtual void release(KeyCode key) = 0;
};

class Host {
 public:
  virtual ~Host() = default;
  // Called at every start of vertical retrace. A window host shows the frame and sleeps until
  // the wall clock reaches frame.t_ns(); a headless host records what it needs. Input goes in
  // through `keys`; throwing HostStop ends the run.
  virtual void present(const Frame& frame, KeyInput& keys) = 0;
};

}  // namespace hw
