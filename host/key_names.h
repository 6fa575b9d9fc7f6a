// SPDX-License-Identifier: GPL-3.0-or-later
// Names of the keys of a PC keyboard as command lines spell them, with their scan codes, and
// keys scheduled at frame numbers ("F:NAME"), as capture and the browser's test mode take them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hw/keyboard.h"
#include "hw/types.h"

namespace host {

std::optional<hw::KeyCode> key_from_name(std::string_view name);
std::vector<std::string> key_names();

struct ScheduledKey {
  hw::u64 frame = 0;
  hw::KeyCode key;
  bool down = true;  // press; false releases
};

// Turns "F:NAME[:down|:up]" into scheduled key events (a plain F:NAME is a press at F and a
// release at F + 1). Returns an error message when the text is malformed.
std::optional<std::string> parse_key_schedule(const std::string& text, std::vector<ScheduledKey>& out);

// Every key name, separated by spaces, for help and error messages.
std::string key_name_list();

}  // namespace host
