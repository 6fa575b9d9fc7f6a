// SPDX-License-Identifier: GPL-3.0-or-later
// The keys of a browser's keyboard, named by KeyboardEvent.code (the physical key, whatever the
// layout), as the PC keyboard's keys.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "hw/keyboard.h"

namespace host::browser {

std::optional<hw::KeyCode> pc_key_for_dom_code(std::string_view code);

// Every KeyboardEvent.code that is a key of the PC keyboard, or only those that are one of
// `wanted`.
std::vector<std::string_view> dom_codes_for(const std::vector<hw::KeyCode>& wanted);
std::vector<std::string_view> all_dom_codes();

}  // namespace host::browser
