// SPDX-License-Identifier: GPL-3.0-or-later
// The browser host: the emulated PC in a web page, its screen in a canvas.
//
// The page (web/page.js) owns the canvas, the buttons and the DOM events and keeps what they
// bring (key events, a dropped image, a button pressed) until this host asks for it at the
// next frame. Calls only go from here to the page, never from the page into the program, so
// nothing reaches the machine while its flow is suspended.
//
// Time. The programs' single flow waits through -sASYNCIFY. The page's display runs at its
// own rate, not at 70.086 Hz: at a start of vertical retrace that the page's clock has not yet
// reached, the host draws the newest frame it has reached and waits for the next animation
// frame, so each animation frame runs the virtual clock up to the page's clock. A hidden tab
// gets no animation frames, so the show pauses; when it comes back (or whenever the host falls
// more than 100 ms behind) the virtual clock goes on from where it stopped instead of racing
// through the frames it missed.
//
// Test mode (the page's address has ?test, frames=N and key=F:NAME[:down|:up] as `retrace
// capture` takes them): the clock runs by frame number as fast as the page allows, and the
// CRC-32 of every frame's screen (as `retrace capture --dump` writes it) and DAC goes to the
// page when the run ends, to be set against a capture trace (hash=no leaves the hashes out,
// to measure the program's own speed).
//
// The end. When the program ends, the canvas goes on showing the screen it left, the cursor
// and blinking characters keeping time as on a VGA, and the browser's console gets what a
// terminal that is no terminal would (the DOS output shown nowhere else, then the text screen
// as plain text), until "play again" or a new image starts a show again.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "hw/machine.h"

namespace host::browser {

using Program = std::function<void(hw::Machine&)>;

struct PageProgram {
  std::string name;                 // "intro" or "roster"
  Program builtin;                  // the show built into the program
  std::vector<hw::KeyCode> taken_keys;  // the keys whose browser action the page suppresses; empty: every key
  // Intro images (from the page's own file or dropped on it): the show that plays them, or an
  // empty Program with the problems listed. Not set: the page takes no images.
  std::function<Program(std::span<const hw::u8> bytes, const std::string& name, std::vector<std::string>& problems)>
      load_image;
};

// Runs the page's shows for as long as the page is open.
int run_page(const PageProgram& program);

}  // namespace host::browser
