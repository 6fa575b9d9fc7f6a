// SPDX-License-Identifier: GPL-3.0-or-later
#include "intro/image.h"

#include <algorithm>
#include <cstring>

namespace intro {

void set_start_state(IntroImage& image) {
  std::fill(std::begin(image.lead_zeros), std::end(image.lead_zeros), u8{0});
  image.script_pos.set(0xFFFF);
  image.unused_0031.set(0xFFFF);
  image.scroll_phase = 0;
  std::fill(std::begin(image.fade_palette), std::end(image.fade_palette), u8{0});
  std::fill(std::begin(image.target_palette), std::end(image.target_palette), u8{0});
  image.fade_out_steps = 64;
  image.fade_in_steps = 64;
  image.unused_0636 = 3;
  std::fill(std::begin(image.live_palette), std::end(image.live_palette), u8{0});
  image.tile_step.set(0);
  image.tile_mode = 0;
  std::fill(std::begin(image.scroll_buffer), std::end(image.scroll_buffer), u8{0});
  image.scroll_buffer[kScrollBufferBytes - 2] = 0xFE;
  image.scroll_buffer[kScrollBufferBytes - 1] = 0xFF;
  for (auto& w : image.slot_countdown) w.set(0);
  image.copy_src_start.set(0);
  image.copy_src_end.set(0);
  image.copy_dst_start.set(0);
  image.copy_length.set(0);
  image.copy_dst_index.set(0);
  image.split_line.set(hw::kScreenImageHeight);
  std::fill(std::begin(image.reserved_area), std::end(image.reserved_area), u8{0x0C});
  std::memcpy(image.reserved_area + 312, "CUT", 3);
  image.last_slot.set(0xFFFF);
  for (auto* table : {image.slot_first, image.slot_start, image.slot_end, image.slot_length, image.slot_delay}) {
    for (std::size_t i = 0; i < kSlotCount; ++i) table[i].set(0);
  }
  image.unused_8bf2.set(0);
}

}  // namespace intro
