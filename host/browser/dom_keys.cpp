// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/browser/dom_keys.h"

#include <algorithm>

namespace host::browser {

namespace {

namespace keys = hw::keys;

struct DomKey {
  std::string_view code;
  hw::KeyCode key;
};

constexpr DomKey kKeys[] = {
    {"Escape", keys::kEscape},
    {"Digit1", keys::k1}, {"Digit2", keys::k2}, {"Digit3", keys::k3}, {"Digit4", keys::k4},
    {"Digit5", keys::k5}, {"Digit6", keys::k6}, {"Digit7", keys::k7}, {"Digit8", keys::k8},
    {"Digit9", keys::k9}, {"Digit0", keys::k0}, {"Minus", keys::kMinus}, {"Equal", keys::kEquals},
    {"Backspace", keys::kBackspace}, {"Tab", keys::kTab},
    {"KeyQ", keys::kQ}, {"KeyW", keys::kW}, {"KeyE", keys::kE}, {"KeyR", keys::kR},
    {"KeyT", keys::kT}, {"KeyY", keys::kY}, {"KeyU", keys::kU}, {"KeyI", keys::kI},
    {"KeyO", keys::kO}, {"KeyP", keys::kP}, {"BracketLeft", keys::kLeftBracket}, {"BracketRight", keys::kRightBracket},
    {"Enter", keys::kEnter}, {"ControlLeft", keys::kLeftCtrl},
    {"KeyA", keys::kA}, {"KeyS", keys::kS}, {"KeyD", keys::kD}, {"KeyF", keys::kF},
    {"KeyG", keys::kG}, {"KeyH", keys::kH}, {"KeyJ", keys::kJ}, {"KeyK", keys::kK},
    {"KeyL", keys::kL}, {"Semicolon", keys::kSemicolon}, {"Quote", keys::kApostrophe}, {"Backquote", keys::kBackquote},
    {"ShiftLeft", keys::kLeftShift}, {"Backslash", keys::kBackslash},
    // The extra key right of left Shift on 102-key keyboards.
    {"IntlBackslash", keys::kExtraBackslash},
    {"KeyZ", keys::kZ}, {"KeyX", keys::kX}, {"KeyC", keys::kC}, {"KeyV", keys::kV},
    {"KeyB", keys::kB}, {"KeyN", keys::kN}, {"KeyM", keys::kM}, {"Comma", keys::kComma},
    {"Period", keys::kPeriod}, {"Slash", keys::kSlash}, {"ShiftRight", keys::kRightShift},
    {"NumpadMultiply", keys::kKeypadStar}, {"AltLeft", keys::kLeftAlt}, {"Space", keys::kSpace},
    {"CapsLock", keys::kCapsLock},
    {"F1", keys::kF1}, {"F2", keys::kF2}, {"F3", keys::kF3}, {"F4", keys::kF4}, {"F5", keys::kF5},
    {"F6", keys::kF6}, {"F7", keys::kF7}, {"F8", keys::kF8}, {"F9", keys::kF9}, {"F10", keys::kF10},
    {"NumLock", keys::kNumLock}, {"ScrollLock", keys::kScrollLock},
    {"Numpad7", keys::kKeypad7}, {"Numpad8", keys::kKeypad8}, {"Numpad9", keys::kKeypad9},
    {"NumpadSubtract", keys::kKeypadMinus}, {"Numpad4", keys::kKeypad4}, {"Numpad5", keys::kKeypad5},
    {"Numpad6", keys::kKeypad6}, {"NumpadAdd", keys::kKeypadPlus}, {"Numpad1", keys::kKeypad1},
    {"Numpad2", keys::kKeypad2}, {"Numpad3", keys::kKeypad3}, {"Numpad0", keys::kKeypad0},
    {"NumpadDecimal", keys::kKeypadDot}, {"F11", keys::kF11}, {"F12", keys::kF12},
    // The extended keys.
    {"NumpadEnter", keys::kKeypadEnter}, {"ControlRight", keys::kRightCtrl}, {"NumpadDivide", keys::kKeypadSlash},
    {"PrintScreen", keys::kPrintScreen}, {"AltRight", keys::kRightAlt}, {"Home", keys::kHome}, {"ArrowUp", keys::kUp},
    {"PageUp", keys::kPageUp}, {"ArrowLeft", keys::kLeft}, {"ArrowRight", keys::kRight}, {"End", keys::kEnd},
    {"ArrowDown", keys::kDown}, {"PageDown", keys::kPageDown}, {"Insert", keys::kInsert}, {"Delete", keys::kDelete},
    {"MetaLeft", keys::kLeftSystem}, {"MetaRight", keys::kRightSystem}, {"ContextMenu", keys::kMenu},
};

}  // namespace

std::optional<hw::KeyCode> pc_key_for_dom_code(std::string_view code) {
  for (const DomKey& k : kKeys) {
    if (k.code == code) return k.key;
  }
  return std::nullopt;
}

std::vector<std::string_view> dom_codes_for(const std::vector<hw::KeyCode>& wanted) {
  std::vector<std::string_view> codes;
  for (const DomKey& k : kKeys) {
    if (std::find(wanted.begin(), wanted.end(), k.key) != wanted.end()) codes.push_back(k.code);
  }
  return codes;
}

std::vector<std::string_view> all_dom_codes() {
  std::vector<std::string_view> codes;
  for (const DomKey& k : kKeys) codes.push_back(k.code);
  return codes;
}

}  // namespace host::browser
