#include "host/key_names.h"

#include <array>
#include <utility>

namespace host {
namespace {

struct NamedKey {
  const char* name;
  hw::KeyCode code;
};

std::vector<NamedKey> make_table() {
  std::vector<NamedKey> t = {
      {"esc", {0x01}},        {"minus", {0x0C}},      {"equals", {0x0D}},    {"backspace", {0x0E}},
      {"tab", {0x0F}},        {"enter", {0x1C}},      {"space", {0x39}},     {"lshift", {0x2A}},
      {"rshift", {0x36}},     {"lctrl", {0x1D}},      {"rctrl", {0x1D, true}}, {"lalt", {0x38}},
      {"ralt", {0x38, true}}, {"capslock", {0x3A}},   {"kp-dot", {0x53}},    {"kp-minus", {0x4A}},
      {"kp-plus", {0x4E}},    {"kp-star", {0x37}},    {"kp-slash", {0x35, true}}, {"kp-enter", {0x1C, true}},
      {"up", {0x48, true}},   {"down", {0x50, true}}, {"left", {0x4B, true}}, {"right", {0x4D, true}},
      {"home", {0x47, true}}, {"end", {0x4F, true}},  {"pgup", {0x49, true}}, {"pgdn", {0x51, true}},
      {"insert", {0x52, true}}, {"delete", {0x53, true}},
  };
  static const std::array<std::string, 10> digits{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
  for (int i = 0; i < 10; ++i) t.push_back({digits[i].c_str(), {static_cast<hw::u8>(0x02 + i)}});
  static const char* letters = "qwertyuiopasdfghjklzxcvbnm";
  static const hw::u8 letter_scans[26] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                          0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                          0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  static std::array<std::string, 26> letter_names;
  for (int i = 0; i < 26; ++i) {
    letter_names[i] = std::string(1, letters[i]);
    t.push_back({letter_names[i].c_str(), {letter_scans[i]}});
  }
  static std::array<std::string, 12> f_names;
  for (int i = 0; i < 12; ++i) {
    f_names[i] = "f" + std::to_string(i + 1);
    t.push_back({f_names[i].c_str(), {static_cast<hw::u8>(i < 10 ? 0x3B + i : 0x57 + (i - 10))}});
  }
  static const hw::u8 keypad_scans[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  static std::array<std::string, 10> kp_names;
  for (int i = 0; i < 10; ++i) {
    kp_names[i] = "kp-" + std::to_string(i);
    t.push_back({kp_names[i].c_str(), {keypad_scans[i]}});
  }
  return t;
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

}  // namespace host
