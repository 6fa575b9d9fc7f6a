// SPDX-License-Identifier: GPL-3.0-or-later
// The keys a terminal reports, as the keys of a PC keyboard.
//
// A terminal sends text and escape sequences, not key positions. The reader turns them back
// into PC keys (scan code set 1 make codes) as a US keyboard would have made them:
//
// - Text: each character is the key that types it, with Shift held around it for capitals
//   and the shifted symbols; control characters are Ctrl with their letter, except Enter,
//   Tab, Backspace and Escape, which have keys of their own.
// - Escape sequences (CSI and SS3): the cursor block, F1..F12 and, in application keypad
//   mode, every keypad key apart from the main keys (keypad minus is not the main minus).
//   Modifiers in the sequence are held around the key.
// - A lone ESC is the Escape key once nothing has followed it for `kEscapeTimeout`; ESC
//   followed at once by a character is Alt with that character's key.
// - The kitty keyboard protocol, once the terminal has answered its query and the host has
//   turned it on: every key, the modifier keys too, arrives as a sequence that says whether
//   it went down or up, so presses and releases are the real ones. Otherwise a terminal
//   reports only presses, and each key is released right after it is pressed.
// - Answers to the host's queries (the kitty protocol flags, the primary device attributes,
//   the capabilities, modes and sizes it asks about, in CSI and DCS strings) are told apart
//   from keys and reported as such; other DCS and OSC strings are dropped whole.
// - Ctrl+Z asks to suspend, as it would a full-screen program with the terminal's own job
//   control; Ctrl+C asks to end the run.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hw/keyboard.h"

namespace host {

struct TerminalKeyEvent {
  hw::KeyCode key;
  bool down = true;
  friend bool operator==(const TerminalKeyEvent&, const TerminalKeyEvent&) = default;
};

struct TerminalInput {
  std::vector<TerminalKeyEvent> keys;  // in order
  bool interrupt = false;              // Ctrl+C: ends the run as SIGINT would
  bool suspend = false;                // Ctrl+Z: stops the run as SIGTSTP would
  bool kitty_keyboard_offered = false; // the terminal answered the kitty protocol query
  // The primary device attributes (the answer every terminal gives, and so the last one of
  // the start's queries), and whether they list sixel graphics (attribute 4).
  bool device_attributes_answered = false;
  bool sixel = false;
  // XTGETTCAP for "RGB" or "Tc": whether the terminal knows the capability. Unset: no answer.
  std::optional<bool> rgb_capability;
  // DECRQSS of the SGR state after a 24-bit colour was set: whether the colour came back.
  std::optional<bool> direct_colour_sgr;
  // DECRQM for mode 2026: whether the terminal knows synchronized output.
  std::optional<bool> synchronized_output;
  // XTWINOPS 16t: a cell's size in pixels (0 when not told).
  int cell_width_px = 0, cell_height_px = 0;
  // XTVERSION: the terminal's name and version, as "XTerm(379)" (empty when not told).
  std::string terminal_version;
  // Answers to the device status report (DSR 5: "all is well"), which the host asks after
  // each frame: the terminal has taken everything written before the question.
  int status_reports = 0;
};

class TerminalKeyReader {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kEscapeTimeout = std::chrono::milliseconds(50);

  // Bytes as read from the terminal at `now`. Complete keys and answers go to `out`; an
  // unfinished sequence waits for more bytes or for its timeout.
  void feed(std::string_view bytes, Clock::time_point now, TerminalInput& out);
  // When the bytes that wait can no longer become a longer sequence: call `expire` then.
  std::optional<Clock::time_point> deadline() const;
  // Takes what waits past its deadline as keys (a lone ESC is the Escape key).
  void expire(Clock::time_point now, TerminalInput& out);

  // The kitty protocol's sequences carry releases once the host has turned it on.
  void set_kitty_keyboard(bool on) { kitty_ = on; }

 private:
  // Parses what waits; `final` takes an unfinished sequence as it stands.
  void parse(TerminalInput& out, bool final);
  // Length of the sequence at the front, 0 when it is unfinished.
  std::size_t sequence_at_front(TerminalInput& out, bool final);
  void csi(std::string_view parameters, char final_byte, TerminalInput& out);
  // The body of a DCS string (between ESC P and ST): the answers that come that way.
  void dcs(std::string_view body, TerminalInput& out);
  void ss3(char final_byte, TerminalInput& out);
  void character(std::uint32_t c, bool alt, TerminalInput& out);
  void kitty_key(std::uint32_t code, unsigned modifiers, int event, TerminalInput& out);
  // A key as a terminal without releases reports it: modifiers held around one press.
  void tap(hw::KeyCode key, unsigned modifiers, TerminalInput& out);

  std::string pending_;
  Clock::time_point pending_since_{};
  bool kitty_ = false;
};

// The kitty protocol flags the host asks for: disambiguate escape codes (1), report event
// types (2), report all keys as escape codes (8), so that every key, modifiers included, has
// its press and its release.
inline constexpr int kKittyKeyboardFlags = 1 | 2 | 8;

}  // namespace host
