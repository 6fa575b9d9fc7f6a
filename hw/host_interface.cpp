// SPDX-License-Identifier: GPL-3.0-or-later
#include "hw/host_interface.h"

namespace hw {

// Fills a host's dump buffer from the latched frame, replacing what it held: scan lines in
// graphics mode, text memory otherwise.
void Frame::scan_out(std::vector<u8>& out) const {
  if (graphics()) {
    out.resize(kScanOutBytes);
    vga_.scan_out_graphics(latch_, out.data());
  } else {
    const auto& text = vga_.text_memory();
    out.assign(text.begin(), text.begin() + kTextScreenBytes);
  }
}

}  // namespace hw
