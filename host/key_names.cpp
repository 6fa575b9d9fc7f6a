// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/key_names.h"

namespace host {
namespace {

namespace keys = hw::keys;

struct NamedKey {
  const char* name;
  hw::KeyCode code;
};

std::vector<NamedKey> make_table() {
  return {
      {"esc", keys::kEscape},
      {"minus", keys::kMinus},
      {"equals", keys::kEquals},
      {"backspace", keys::kBackspace},
      {"tab", keys::kTab},
      {"enter", keys::kEnter},
      {"space", keys::kSpace},
      {"lshift", keys::kLeftShift},
      {"rshift", keys::kRightShift},
      {"lctrl", keys::kLeftCtrl},
      {"rctrl", keys::kRightCtrl},
      {"lalt", keys::kLeftAlt},
      {"ralt", keys::kRightAlt},
      {"capslock", keys::kCapsLock},
      {"kp-dot", keys::kKeypadDot},
      {"kp-minus", keys::kKeypadMinus},
      {"kp-plus", keys::kKeypadPlus},
      {"kp-star", keys::kKeypadStar},
      {"kp-slash", keys::kKeypadSlash},
      {"kp-enter", keys::kKeypadEnter},
      {"up", keys::kUp},
      {"down", keys::kDown},
      {"left", keys::kLeft},
      {"right", keys::kRight},
      {"home", keys::kHome},
      {"end", keys::kEnd},
      {"pgup", keys::kPageUp},
      {"pgdn", keys::kPageDown},
      {"insert", keys::kInsert},
      {"delete", keys::kDelete},
      {"1", keys::k1}, {"2", keys::k2}, {"3", keys::k3}, {"4", keys::k4}, {"5", keys::k5},
      {"6", keys::k6}, {"7", keys::k7}, {"8", keys::k8}, {"9", keys::k9}, {"0", keys::k0},
      {"q", keys::kQ}, {"w", keys::kW}, {"e", keys::kE}, {"r", keys::kR}, {"t", keys::kT},
      {"y", keys::kY}, {"u", keys::kU}, {"i", keys::kI}, {"o", keys::kO}, {"p", keys::kP},
      {"a", keys::kA}, {"s", keys::kS}, {"d", keys::kD}, {"f", keys::kF}, {"g", keys::kG},
      {"h", keys::kH}, {"j", keys::kJ}, {"k", keys::kK}, {"l", keys::kL},
      {"z", keys::kZ}, {"x", keys::kX}, {"c", keys::kC}, {"v", keys::kV}, {"b", keys::kB},
      {"n", keys::kN}, {"m", keys::kM},
      {"f1", keys::kF1}, {"f2", keys::kF2}, {"f3", keys::kF3}, {"f4", keys::kF4},
      {"f5", keys::kF5}, {"f6", keys::kF6}, {"f7", keys::kF7}, {"f8", keys::kF8},
      {"f9", keys::kF9}, {"f10", keys::kF10}, {"f11", keys::kF11}, {"f12", keys::kF12},
      {"kp-0", keys::kKeypad0}, {"kp-1", keys::kKeypad1}, {"kp-2", keys::kKeypad2},
      {"kp-3", keys::kKeypad3}, {"kp-4", keys::kKeypad4}, {"kp-5", keys::kKeypad5},
      {"kp-6", keys::kKeypad6}, {"kp-7", keys::kKeypad7}, {"kp-8", keys::kKeypad8},
      {"kp-9", keys::kKeypad9},
  };
}

const std::vector<NamedKey>& table() {
  static const std::vector<NamedKey> t = make_table();
  return t;
}

}  // namespace

std::optional<hw::KeyCode> key_from_name(std::string_view name) {
  for (const NamedKey& k : table()) {
    if (name == k.name) return k.code;
  }
  return std::nullopt;
}

std::vector<std::string> key_names() {
  std::vector<std::string> names;
  for (const NamedKey& k : table()) names.emplace_back(k.name);
  return names;
}

std::optional<std::string> parse_key_schedule(const std::string& text, std::vector<ScheduledKey>& out) {
  const auto first = text.find(':');
  if (first == std::string::npos || first == 0) return "--key " + text + ": expected F:NAME[:down|:up]";
  hw::u64 frame = 0;
  for (std::size_t i = 0; i < first; ++i) {
    if (text[i] < '0' || text[i] > '9') return "--key " + text + ": frame number \"" + text.substr(0, first) + "\" is not a number";
    frame = frame * 10 + static_cast<hw::u64>(text[i] - '0');
    if (frame > (1ull << 40)) return "--key " + text + ": frame number too large";
  }
  std::string name = text.substr(first + 1);
  std::string action;
  if (const auto second = name.find(':'); second != std::string::npos) {
    action = name.substr(second + 1);
    name = name.substr(0, second);
  }
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const auto key = key_from_name(lower);
  if (!key) return "--key " + text + ": unknown key name \"" + name + "\" (keys: " + key_name_list() + ")";
  if (action.empty()) {
    out.push_back({frame, *key, true});
    out.push_back({frame + 1, *key, false});
  } else if (action == "down") {
    out.push_back({frame, *key, true});
  } else if (action == "up") {
    out.push_back({frame, *key, false});
  } else {
    return "--key " + text + ": action must be down or up, is \"" + action + "\"";
  }
  return std::nullopt;
}

std::string key_name_list() {
  std::string list;
  for (const std::string& name : key_names()) list += (list.empty() ? "" : " ") + name;
  return list;
}

}  // namespace host
