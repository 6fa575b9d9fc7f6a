// SPDX-License-Identifier: GPL-3.0-or-later
// The intro engine on images nobody checked, with keys typed at random frames: it must run
// without undefined behaviour and without hanging for a few hundred frames.
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "host/capture.h"
#include "intro/intro.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t consumed = 0;
  auto blocks = std::make_unique<intro::IntroBlocks>(fuzzing::image_from_input(data, size, consumed));
  // Whatever the image left over is a key schedule: (frame, key index, press or release).
  static const hw::KeyCode keys[] = {hw::keys::kEscape, hw::keys::kKeypadMinus, hw::keys::kKeypadPlus,
                                     hw::keys::kA,      hw::keys::kLeftShift,   hw::keys::kLeftCtrl,
                                     hw::keys::kUp,     hw::keys::kSpace};
  std::vector<host::ScheduledKey> schedule;
  for (std::size_t at = consumed; at + 2 <= size && schedule.size() < 32; at += 2) {
    schedule.push_back({data[at] % 200u, keys[data[at + 1] % 8], (data[at + 1] & 0x80) == 0});
  }
  hw::Machine pc;
  host::CaptureHost capture(300, schedule);
  pc.set_host(&capture);
  pc.run([&](hw::Machine& m) {
    intro::Intro show(m, *blocks);
    intro::run_intro(show);
  });
  return 0;
}
