// Names of the keys of a PC keyboard as command lines spell them, with their scan codes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hw/keyboard.h"

namespace host {

std::optional<hw::KeyCode> key_from_name(std::string_view name);
std::vector<std::string> key_names();

}  // namespace host
