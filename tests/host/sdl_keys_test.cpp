// SPDX-License-Identifier: GPL-3.0-or-later
// The host keyboard as a PC keyboard: SDL scancodes to scan code set 1.
#include "host/sdl_keys.h"

#include <gtest/gtest.h>

#include <map>

#include "host/key_names.h"

namespace {

TEST(SdlKeys, ScancodesToMakeCodes) {
  struct Case {
    SDL_Scancode scancode;
    hw::u8 make;
    bool extended;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01, false},     {SDL_SCANCODE_1, 0x02, false},
      {SDL_SCANCODE_0, 0x0B, false},          {SDL_SCANCODE_BACKSPACE, 0x0E, false},
      {SDL_SCANCODE_Q, 0x10, false},          {SDL_SCANCODE_RETURN, 0x1C, false},
      {SDL_SCANCODE_A, 0x1E, false},          {SDL_SCANCODE_GRAVE, 0x29, false},
      {SDL_SCANCODE_LSHIFT, 0x2A, false},     {SDL_SCANCODE_BACKSLASH, 0x2B, false},
      {SDL_SCANCODE_M, 0x32, false},          {SDL_SCANCODE_RSHIFT, 0x36, false},
      {SDL_SCANCODE_LALT, 0x38, false},       {SDL_SCANCODE_SPACE, 0x39, false},
      {SDL_SCANCODE_CAPSLOCK, 0x3A, false},   {SDL_SCANCODE_F1, 0x3B, false},
      {SDL_SCANCODE_F10, 0x44, false},        {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, false},
      {SDL_SCANCODE_SCROLLLOCK, 0x46, false}, {SDL_SCANCODE_KP_7, 0x47, false},
      {SDL_SCANCODE_KP_MINUS, 0x4A, false},   {SDL_SCANCODE_KP_PLUS, 0x4E, false},
      {SDL_SCANCODE_KP_0, 0x52, false},       {SDL_SCANCODE_KP_PERIOD, 0x53, false},
      {SDL_SCANCODE_KP_MULTIPLY, 0x37, false}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false},
      {SDL_SCANCODE_F11, 0x57, false},        {SDL_SCANCODE_F12, 0x58, false},
      {SDL_SCANCODE_KP_ENTER, 0x1C, true},    {SDL_SCANCODE_RCTRL, 0x1D, true},
      {SDL_SCANCODE_LCTRL, 0x1D, false},      {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
      {SDL_SCANCODE_RALT, 0x38, true},        {SDL_SCANCODE_HOME, 0x47, true},
      {SDL_SCANCODE_UP, 0x48, true},          {SDL_SCANCODE_PAGEUP, 0x49, true},
      {SDL_SCANCODE_LEFT, 0x4B, true},        {SDL_SCANCODE_RIGHT, 0x4D, true},
      {SDL_SCANCODE_END, 0x4F, true},         {SDL_SCANCODE_DOWN, 0x50, true},
      {SDL_SCANCODE_PAGEDOWN, 0x51, true},    {SDL_SCANCODE_INSERT, 0x52, true},
      {SDL_SCANCODE_DELETE, 0x53, true},      {SDL_SCANCODE_PRINTSCREEN, 0x37, true},
  };
  for (const Case& c : cases) {
    const auto key = host::pc_key_for_scancode(c.scancode);
    ASSERT_TRUE(key.has_value()) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(key->make, c.make) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(key->extended, c.extended) << SDL_GetScancodeName(c.scancode);
  }
}

TEST(SdlKeys, EveryNamedPcKeyCanBeTypedAndNoTwoKeysShareACode) {
  std::map<std::pair<int, bool>, int> scancode_of;
  for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
    const auto key = host::pc_key_for_scancode(static_cast<SDL_Scancode>(s));
    if (!key) continue;
    EXPECT_LT(key->make, 0x80) << SDL_GetScancodeName(static_cast<SDL_Scancode>(s));
    const auto [it, fresh] = scancode_of.emplace(std::make_pair(int{key->make}, key->extended), s);
    // The 102-key keyboard's key beside Enter is the 101-key keyboard's backslash.
    if (!fresh) {
      EXPECT_EQ(key->make, 0x2B);
      EXPECT_FALSE(key->extended);
    }
  }
  for (const std::string& name : host::key_names()) {
    const auto key = host::key_from_name(name);
    ASSERT_TRUE(key.has_value()) << name;
    EXPECT_TRUE(scancode_of.count({key->make, key->extended})) << "no host key types " << name;
  }
}

TEST(SdlKeys, KeysWithoutAPcCodeAreLeftOut) {
  for (SDL_Scancode s : {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_PAUSE, SDL_SCANCODE_MUTE, SDL_SCANCODE_F13,
                         static_cast<SDL_Scancode>(SDL_NUM_SCANCODES)}) {
    EXPECT_FALSE(host::pc_key_for_scancode(s).has_value()) << int{s};
  }
}

}  // namespace
