// SPDX-License-Identifier: GPL-3.0-or-later
// A bench for the intro's pieces: a machine with one intro image, a host that keeps what each
// frame showed, and a tap on INT 10h that keeps every DAC block the program loads.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "hw/firmware/services.h"
#include "hw/machine.h"
#include "intro/intro.h"

namespace fixtures {

// What the screen showed at one start of vertical retrace.
struct Shot {
  hw::DisplayLatch latch;
  std::array<hw::u8, 768> dac{};
  std::vector<hw::u8> scan_lines;  // the 400 scan lines, only when the host keeps them
};

class RecordingHost : public hw::Host {
 public:
  bool keep_screens = false;
  std::vector<Shot> shots;

  void present(const hw::Frame& frame, hw::KeyInput&) override {
    Shot shot{frame.latch(), frame.dac(), {}};
    if (keep_screens && frame.graphics()) frame.scan_out(shot.scan_lines);
    shots.push_back(std::move(shot));
  }
};

// A resident tap on INT 10h, as a TSR would hook it: every 1012h call (load DAC block) is
// recorded with the table it loads, then passed on to the BIOS. One tap at a time; it
// unhooks itself when it goes.
class DacLoadTap {
 public:
  explicit DacLoadTap(hw::Machine& machine) : machine_(machine), bios_(machine.vector(hw::kVideoInterrupt)) {
    constexpr hw::FarPointer kTap{0x0000, 0x9F00};
    machine.place_code(kTap, [this](hw::Registers& r) {
      if (r.ah() == hw::video_function::kPalette && r.al() == hw::video_function::kSetDacBlock && r.ds != nullptr) {
        std::array<hw::u8, 768> table{};
        for (hw::u16 i = 0; i < 768; ++i) table[i] = r.ds->byte(static_cast<hw::u16>(r.dx + i));
        loads.push_back(table);
      }
      machine_.jump_to_handler(bios_, r);
    });
    machine.set_vector(hw::kVideoInterrupt, kTap);
  }
  ~DacLoadTap() { machine_.set_vector(hw::kVideoInterrupt, bios_); }
  DacLoadTap(const DacLoadTap&) = delete;
  DacLoadTap& operator=(const DacLoadTap&) = delete;

  std::vector<std::array<hw::u8, 768>> loads;

 private:
  hw::Machine& machine_;
  hw::FarPointer bios_;
};

// The machine, the image and the intro context, wired up.
struct ShowRig {
  explicit ShowRig(const intro::IntroBlocks& shipped)
      : blocks(std::make_unique<intro::IntroBlocks>(shipped)), show(machine, *blocks), image(blocks->fields()) {
    machine.set_host(&host);
  }

  // The state `run_intro` leaves before the first scroller frame: mode 13h, the live palette
  // filled from the picture, and the phase that makes the first frame fetch.
  void start_scroller() {
    machine.set_video_mode(hw::kModeGraphics320x200);
    std::copy_n(blocks->picture_block().palette, 768, image.live_palette);
    image.scroll_phase = static_cast<hw::u8>(image.glyph_width.get());
  }

  // One pass of the show loop.
  void frame() {
    intro::scroll_frame(show);
    intro::rotate_slots(show);
  }

  const hw::u8* strip() const { return image.scroll_buffer; }
  const std::array<hw::u8, 768>& dac() const { return machine.vga().dac().state().colours; }
  const std::vector<hw::u8>& display_memory() const { return machine.vga().display_memory(); }
  const hw::u8* picture_palette() const { return blocks->picture_block().palette; }
  const hw::u8* picture_pixels() const { return blocks->picture_block().pixels; }

  hw::Machine machine;
  RecordingHost host;
  std::unique_ptr<intro::IntroBlocks> blocks;
  intro::Intro show;
  intro::IntroImage& image;
};

}  // namespace fixtures
