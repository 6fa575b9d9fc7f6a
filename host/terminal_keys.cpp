// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal_keys.h"

#include <array>
#include <charconv>

namespace host {

namespace {

using namespace hw::keys;

// Modifier bits as xterm and the kitty protocol encode them (the parameter is 1 + bits).
constexpr unsigned kShiftBit = 1, kAltBit = 2, kCtrlBit = 4;

// The keypad's digit keys 0..9.
constexpr std::array<hw::KeyCode, 10> kKeypadDigits{kKeypad0, kKeypad1, kKeypad2, kKeypad3, kKeypad4,
                                                    kKeypad5, kKeypad6, kKeypad7, kKeypad8, kKeypad9};

// A printable ASCII character as the US keyboard types it: its key, and whether Shift is held.
struct TypedKey {
  hw::KeyCode key;
  bool shift = false;
};

struct AsciiKeys {
  std::array<std::optional<TypedKey>, 128> by_char{};
  AsciiKeys() {
    // Each key of the main block with the character it types alone and with Shift.
    struct Typed {
      char plain, shifted;
      hw::KeyCode key;
    };
    static constexpr Typed kTyped[] = {
        {'1', '!', k1}, {'2', '@', k2}, {'3', '#', k3}, {'4', '$', k4}, {'5', '%', k5}, {'6', '^', k6},
        {'7', '&', k7}, {'8', '*', k8}, {'9', '(', k9}, {'0', ')', k0}, {'-', '_', kMinus}, {'=', '+', kEquals},
        {'q', 'Q', kQ}, {'w', 'W', kW}, {'e', 'E', kE}, {'r', 'R', kR}, {'t', 'T', kT}, {'y', 'Y', kY},
        {'u', 'U', kU}, {'i', 'I', kI}, {'o', 'O', kO}, {'p', 'P', kP}, {'[', '{', kLeftBracket},
        {']', '}', kRightBracket}, {'a', 'A', kA}, {'s', 'S', kS}, {'d', 'D', kD}, {'f', 'F', kF},
        {'g', 'G', kG}, {'h', 'H', kH}, {'j', 'J', kJ}, {'k', 'K', kK}, {'l', 'L', kL},
        {';', ':', kSemicolon}, {'\'', '"', kApostrophe}, {'`', '~', kBackquote}, {'\\', '|', kBackslash},
        {'z', 'Z', kZ}, {'x', 'X', kX}, {'c', 'C', kC}, {'v', 'V', kV}, {'b', 'B', kB}, {'n', 'N', kN},
        {'m', 'M', kM}, {',', '<', kComma}, {'.', '>', kPeriod}, {'/', '?', kSlash}, {' ', ' ', kSpace},
    };
    for (const Typed& t : kTyped) {
      by_char[static_cast<unsigned char>(t.shifted)] = TypedKey{t.key, t.shifted != t.plain};
      by_char[static_cast<unsigned char>(t.plain)] = TypedKey{t.key, false};
    }
  }
};

std::optional<TypedKey> typed_key(std::uint32_t c) {
  static const AsciiKeys keys;
  if (c >= 128) return std::nullopt;
  return keys.by_char[c];
}

// The keys that CSI sequences ending in a letter name (xterm, and the kitty protocol alike).
std::optional<hw::KeyCode> csi_letter_key(char final_byte) {
  switch (final_byte) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'E': return kKeypad5;  // without Num Lock
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'R': return kF3;
    case 'S': return kF4;
    default: return std::nullopt;
  }
}

// CSI number ~ (the editing block and the function keys, as VT220s numbered them).
std::optional<hw::KeyCode> csi_tilde_key(unsigned number) {
  switch (number) {
    case 1: case 7: return kHome;
    case 2: return kInsert;
    case 3: return kDelete;
    case 4: case 8: return kEnd;
    case 5: return kPageUp;
    case 6: return kPageDown;
    case 11: return kF1;
    case 12: return kF2;
    case 13: return kF3;
    case 14: return kF4;
    case 15: return kF5;
    case 17: return kF6;
    case 18: return kF7;
    case 19: return kF8;
    case 20: return kF9;
    case 21: return kF10;
    case 23: return kF11;
    case 24: return kF12;
    default: return std::nullopt;
  }
}

// SS3 letters: the keypad in application keypad mode, and the cursor keys and F1..F4 in
// application cursor mode.
std::optional<hw::KeyCode> ss3_key(char final_byte) {
  if (final_byte >= 'p' && final_byte <= 'y') return kKeypadDigits[static_cast<std::size_t>(final_byte - 'p')];
  switch (final_byte) {
    case 'n': return kKeypadDot;
    case 'M': return kKeypadEnter;
    case 'k': return kKeypadPlus;
    case 'm': return kKeypadMinus;
    case 'j': return kKeypadStar;
    case 'o': return kKeypadSlash;
    default: return csi_letter_key(final_byte);
  }
}

// The kitty protocol's own numbers for keys that have no character (Unicode private use).
std::optional<hw::KeyCode> kitty_functional_key(std::uint32_t code) {
  if (code >= 57399 && code <= 57408) return kKeypadDigits[code - 57399];
  switch (code) {
    case 57358: return kCapsLock;
    case 57359: return kScrollLock;
    case 57360: return kNumLock;
    case 57361: return kPrintScreen;
    case 57363: return kMenu;
    case 57409: return kKeypadDot;
    case 57410: return kKeypadSlash;
    case 57411: return kKeypadStar;
    case 57412: return kKeypadMinus;
    case 57413: return kKeypadPlus;
    case 57414: return kKeypadEnter;
    // The keypad without Num Lock: the same keys as with it.
    case 57417: return kKeypad4;
    case 57418: return kKeypad6;
    case 57419: return kKeypad8;
    case 57420: return kKeypad2;
    case 57421: return kKeypad9;
    case 57422: return kKeypad3;
    case 57423: return kKeypad7;
    case 57424: return kKeypad1;
    case 57425: return kKeypad0;
    case 57426: return kKeypadDot;
    case 57427: return kKeypad5;
    case 57441: return kLeftShift;
    case 57442: return kLeftCtrl;
    case 57443: return kLeftAlt;
    case 57444: return kLeftSystem;
    case 57447: return kRightShift;
    case 57448: return kRightCtrl;
    case 57449: return kRightAlt;
    case 57450: return kRightSystem;
    default: return std::nullopt;
  }
}

// The fields of a CSI sequence's parameters: fields split by ';', sub-fields by ':'.
struct CsiParameters {
  char marker = 0;  // '?', '>', '<' or '=' before the numbers, for answers and private modes
  std::vector<std::vector<unsigned>> fields;

  unsigned get(std::size_t field, std::size_t sub, unsigned fallback) const {
    if (field >= fields.size() || sub >= fields[field].size() || fields[field][sub] == 0) return fallback;
    return fields[field][sub];
  }
};

CsiParameters parse_parameters(std::string_view text) {
  CsiParameters p;
  if (!text.empty() && (text[0] == '?' || text[0] == '>' || text[0] == '<' || text[0] == '=')) {
    p.marker = text[0];
    text.remove_prefix(1);
  }
  p.fields.emplace_back();
  p.fields.back().push_back(0);
  for (char c : text) {
    if (c == ';') {
      p.fields.emplace_back();
      p.fields.back().push_back(0);
    } else if (c == ':') {
      p.fields.back().push_back(0);
    } else if (c >= '0' && c <= '9') {
      unsigned& v = p.fields.back().back();
      if (v < 10'000'000) v = v * 10 + static_cast<unsigned>(c - '0');
    }
  }
  return p;
}

// Bytes in the UTF-8 sequence that starts with `lead` (1 for stray continuation bytes).
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::uint32_t utf8_decode(std::string_view bytes) {
  const auto b = [&bytes](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  switch (bytes.size()) {
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    case 4: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    default: return b(0);
  }
}

// A sequence longer than this is no key: it is dropped rather than waited for.
constexpr std::size_t kLongestSequence = 64;
// A DCS or OSC string longer than this is no answer to our queries: dropped.
constexpr std::size_t kLongestString = 512;

// Where the string that starts at `from` ends: the index just past its ST (ESC \), or past
// BEL where `bel_ends` (OSC strings may end so). npos while unfinished.
std::size_t string_end(std::string_view p, std::size_t from, bool bel_ends) {
  for (std::size_t i = from; i < p.size(); ++i) {
    if (bel_ends && p[i] == '\x07') return i + 1;
    if (p[i] == '\x1b' && i + 1 < p.size() && p[i + 1] == '\\') return i + 2;
  }
  return std::string_view::npos;
}

// "524742" as the bytes it spells ("RGB").
std::string from_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    unsigned value = 0;
    if (std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16).ec != std::errc{}) return {};
    out.push_back(static_cast<char>(value));
  }
  return out;
}

}  // namespace

void TerminalKeyReader::feed(std::string_view bytes, Clock::time_point now, TerminalInput& out) {
  pending_.append(bytes);
  pending_since_ = now;
  parse(out, false);
}

std::optional<TerminalKeyReader::Clock::time_point> TerminalKeyReader::deadline() const {
  if (pending_.empty()) return std::nullopt;
  return pending_since_ + kEscapeTimeout;
}

void TerminalKeyReader::expire(Clock::time_point now, TerminalInput& out) {
  if (pending_.empty() || now < pending_since_ + kEscapeTimeout) return;
  parse(out, true);
}

void TerminalKeyReader::parse(TerminalInput& out, bool final) {
  while (!pending_.empty()) {
    const std::size_t length = sequence_at_front(out, final);
    if (length == 0) break;
    pending_.erase(0, length);
  }
}

std::size_t TerminalKeyReader::sequence_at_front(TerminalInput& out, bool final) {
  const std::string_view p = pending_;
  const auto lead = static_cast<unsigned char>(p[0]);
  if (lead != 0x1B) {
    const std::size_t length = utf8_length(lead);
    if (p.size() < length) return final ? p.size() : 0;  // an unfinished character goes
    character(utf8_decode(p.substr(0, length)), false, out);
    return length;
  }
  if (p.size() == 1) {
    if (!final) return 0;
    character(0x1B, false, out);
    return 1;
  }
  const char second = p[1];
  if (second == '[') {
    for (std::size_t i = 2; i < p.size(); ++i) {
      const auto c = static_cast<unsigned char>(p[i]);
      if (c >= 0x40 && c <= 0x7E) {
        csi(p.substr(2, i - 2), static_cast<char>(c), out);
        return i + 1;
      }
      if (c < 0x20 || c > 0x3F || i >= kLongestSequence) return i;  // broken: dropped up to here
    }
    if (!final) return 0;
    character('[', true, out);  // Alt+[ with nothing after it
    return 2;
  }
  if (second == 'P' || second == ']') {  // DCS and OSC strings: answers, never keys
    const std::size_t end = string_end(p, 2, second == ']');
    if (end != std::string_view::npos) {
      if (second == 'P') dcs(p.substr(2, end - 2 - 2), out);
      return end;
    }
    if (p.size() > kLongestString) return p.size();
    if (!final) return 0;
    character(static_cast<unsigned char>(second), true, out);  // Alt+P or Alt+] alone
    return 2;
  }
  if (second == 'O') {
    if (p.size() == 2) {
      if (!final) return 0;
      character('O', true, out);
      return 2;
    }
    ss3(p[2], out);
    return 3;
  }
  if (second == 0x1B) {
    character(0x1B, false, out);
    return 1;
  }
  // ESC and a character at once: Alt held with that character's key.
  const std::size_t length = utf8_length(static_cast<unsigned char>(second));
  if (p.size() < 1 + length) return final ? p.size() : 0;
  character(utf8_decode(p.substr(1, length)), true, out);
  return 1 + length;
}

void TerminalKeyReader::csi(std::string_view parameters, char final_byte, TerminalInput& out) {
  const CsiParameters p = parse_parameters(parameters);
  if (p.marker == '?') {
    if (final_byte == 'u') out.kitty_keyboard_offered = true;
    if (final_byte == 'c') {
      out.device_attributes_answered = true;
      for (std::size_t i = 1; i < p.fields.size(); ++i)
        if (p.get(i, 0, 0) == 4) out.sixel = true;
    }
    // DECRPM: the mode, then 1 set or 2 reset (known), 3 or 4 permanently so, 0 unknown.
    if (final_byte == 'y' && parameters.find('$') != std::string_view::npos && p.get(0, 0, 0) == 2026) {
      const unsigned state = p.get(1, 0, 0);
      out.synchronized_output = state == 1 || state == 2;
    }
    return;
  }
  if (p.marker != 0) return;
  if (final_byte == 'n') {  // a device status report: 0 is "ready, no malfunction"
    if (p.fields.size() == 1 && p.fields[0].size() == 1 && p.fields[0][0] == 0) ++out.status_reports;
    return;
  }
  if (final_byte == 't') {  // XTWINOPS: 6 ; height ; width is the cell size in pixels
    if (p.get(0, 0, 0) == 6) {
      out.cell_height_px = static_cast<int>(p.get(1, 0, 0));
      out.cell_width_px = static_cast<int>(p.get(2, 0, 0));
    }
    return;
  }
  const unsigned modifiers = p.get(1, 0, 1) - 1;
  const int event = static_cast<int>(p.get(1, 1, 1));
  if (final_byte == 'u') {
    kitty_key(p.get(0, 0, 0), modifiers, event, out);
    return;
  }
  if (final_byte == 'Z') {  // Shift+Tab
    if (!kitty_) tap(kTab, modifiers | kShiftBit, out);
    return;
  }
  std::optional<hw::KeyCode> key;
  if (final_byte == '~') {
    const unsigned number = p.get(0, 0, 0);
    key = number >= 57344 ? kitty_functional_key(number) : csi_tilde_key(number);
  } else {
    key = csi_letter_key(final_byte);
  }
  if (!key) return;
  if (kitty_) {
    if (event == 1) out.keys.push_back({*key, true});
    if (event == 3) out.keys.push_back({*key, false});
  } else {
    tap(*key, modifiers, out);
  }
}

void TerminalKeyReader::dcs(std::string_view body, TerminalInput& out) {
  if (body.starts_with(">|")) {  // XTVERSION
    out.terminal_version = std::string(body.substr(2));
    return;
  }
  // XTGETTCAP: 1+r NAME=VALUE for a capability the terminal has, 0+r NAME for one it lacks,
  // the name in hexadecimal.
  if (body.size() > 3 && body.substr(1, 2) == "+r") {
    const std::string_view named = body.substr(3);
    const std::string name = from_hex(named.substr(0, named.find('=')));
    if (name == "RGB" || name == "Tc") out.rgb_capability = out.rgb_capability.value_or(false) || body[0] == '1';
    return;
  }
  // DECRQSS of SGR: the colour set just before the query comes back where the terminal
  // keeps 24-bit colour (as 48;2;1;2;3 or 48:2::1:2:3), and not where it rounds it to a
  // palette entry. Terminals differ in the validity digit, so only the colour counts.
  if (body.size() > 3 && body.substr(1, 2) == "$r" && body.back() == 'm') {
    const std::string_view sgr = body.substr(3);
    out.direct_colour_sgr = sgr.find("48;2;1;2;3") != std::string_view::npos ||
                            sgr.find("48:2:1:2:3") != std::string_view::npos ||
                            sgr.find("48:2::1:2:3") != std::string_view::npos;
  }
}

void TerminalKeyReader::ss3(char final_byte, TerminalInput& out) {
  if (const auto key = ss3_key(final_byte)) {
    if (kitty_) {
      out.keys.push_back({*key, true});
      out.keys.push_back({*key, false});
    } else {
      tap(*key, 0, out);
    }
  }
}

void TerminalKeyReader::kitty_key(std::uint32_t code, unsigned modifiers, int event, TerminalInput& out) {
  std::optional<hw::KeyCode> key;
  switch (code) {
    case 27: key = kEscape; break;
    case 13: key = kEnter; break;
    case 9: key = kTab; break;
    case 127: case 8: key = kBackspace; break;
    default:
      if (const auto typed = typed_key(code)) key = typed->key;
      else key = kitty_functional_key(code);
  }
  if (!key) return;
  if ((code == 'c' || code == 'z') && (modifiers & kCtrlBit) != 0 && event == 1) {
    (code == 'c' ? out.interrupt : out.suspend) = true;
    return;
  }
  if (!kitty_) {
    // A terminal that uses these sequences for keys the old encodings cannot tell apart,
    // without having been asked for releases: presses only.
    if (event == 1) tap(*key, modifiers, out);
    return;
  }
  // The protocol reports the modifier keys as keys of their own.
  if (event == 1) out.keys.push_back({*key, true});
  if (event == 3) out.keys.push_back({*key, false});
}

void TerminalKeyReader::character(std::uint32_t c, bool alt, TerminalInput& out) {
  const unsigned alt_bit = alt ? kAltBit : 0;
  switch (c) {
    case 0x1B: tap(kEscape, alt_bit, out); return;
    case 0x0D: case 0x0A: tap(kEnter, alt_bit, out); return;
    case 0x09: tap(kTab, alt_bit, out); return;
    case 0x7F: case 0x08: tap(kBackspace, alt_bit, out); return;
    case 0x00: tap(kSpace, alt_bit | kCtrlBit, out); return;
    case 0x03: out.interrupt = true; return;
    case 0x1A: out.suspend = true; return;
    default: break;
  }
  if (c >= 0x01 && c <= 0x1A) {
    tap(typed_key('a' + c - 1)->key, alt_bit | kCtrlBit, out);
    return;
  }
  if (c >= 0x1C && c <= 0x1F) {  // Ctrl with \ ] 6 -
    static constexpr char kKeys[] = {'\\', ']', '6', '-'};
    tap(typed_key(static_cast<unsigned char>(kKeys[c - 0x1C]))->key, alt_bit | kCtrlBit, out);
    return;
  }
  if (const auto typed = typed_key(c)) tap(typed->key, alt_bit | (typed->shift ? kShiftBit : 0u), out);
}

void TerminalKeyReader::tap(hw::KeyCode key, unsigned modifiers, TerminalInput& out) {
  struct Modifier {
    unsigned bit;
    hw::KeyCode key;
  };
  static constexpr Modifier kModifiers[] = {{kCtrlBit, kLeftCtrl}, {kAltBit, kLeftAlt}, {kShiftBit, kLeftShift}};
  for (const Modifier& m : kModifiers)
    if ((modifiers & m.bit) != 0) out.keys.push_back({m.key, true});
  out.keys.push_back({key, true});
  out.keys.push_back({key, false});
  for (auto m = std::rbegin(kModifiers); m != std::rend(kModifiers); ++m)
    if ((modifiers & m->bit) != 0) out.keys.push_back({m->key, false});
}

}  // namespace host
