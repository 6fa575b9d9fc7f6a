// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/console.h"

#include <algorithm>
#include <cstring>

#include "hw/vga/adapter.h"
#include "hw/vga/code_page_437.h"

namespace host {

namespace {

using hw::append_utf8;
using hw::cp437_is_blank;
using hw::cp437_to_unicode;

constexpr int kColumns = hw::kTextColumns;
constexpr int kRows = hw::kTextRows;

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  bool black() const { return r == 0 && g == 0 && b == 0; }
};

// A DAC entry in 8-bit components, as the monitor shows its 6-bit values.
Rgb dac_colour(const std::array<hw::u8, 768>& dac, hw::u8 entry) {
  return {hw::dac_component_8bit(dac[entry * 3u]), hw::dac_component_8bit(dac[entry * 3u + 1]),
          hw::dac_component_8bit(dac[entry * 3u + 2])};
}

// ANSI colour n as the VGA shows it: the VGA text colour with the same bits (ANSI counts
// red, green, blue from bit 0, the VGA blue, green, red) in mode 3's default colours.
Rgb ansi_as_vga(int n) {
  const int text_colour = ((n & 1) << 2) | (n & 2) | ((n & 4) >> 2) | (n & 8);
  return dac_colour(hw::default_dac_mode3(), hw::text_attribute_palette()[static_cast<std::size_t>(text_colour)]);
}

int nearest_ansi(const Rgb& c) {
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < 16; ++i) {
    const Rgb ansi = ansi_as_vga(i);
    const long dr = c.r - ansi.r;
    const long dg = c.g - ansi.g;
    const long db = c.b - ansi.b;
    const long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

struct Cell {
  hw::u8 ch;
  Rgb fg, bg;
  bool blank() const { return cp437_is_blank(ch) && bg.black(); }
};

Cell cell_at(std::span<const hw::u8> cells, const std::array<hw::u8, 768>& dac, int row, int col) {
  const std::size_t at = static_cast<std::size_t>(row * kColumns + col) * 2;
  const hw::u8 ch = at + 1 < cells.size() ? cells[at] : hw::u8{0x20};
  const hw::u8 attribute = at + 1 < cells.size() ? cells[at + 1] : hw::u8{0x07};
  const hw::TextColours colours = hw::text_colours(attribute);
  return {ch, dac_colour(dac, colours.foreground), dac_colour(dac, colours.background)};
}

// Columns up to and including the last cell that is not blank.
int row_length(std::span<const hw::u8> cells, const std::array<hw::u8, 768>& dac, int row) {
  for (int col = kColumns - 1; col >= 0; --col) {
    if (!cell_at(cells, dac, row, col).blank()) return col + 1;
  }
  return 0;
}

void append_glyph(std::string& out, hw::u8 ch) {
  if (cp437_is_blank(ch)) out.push_back(' ');
  else append_utf8(out, cp437_to_unicode(ch));
}

// Writes the SGR parameters that take the terminal from its current colours to the cell's.
class ColourState {
 public:
  explicit ColourState(ConsoleOutput output) : output_(output) {}

  void to(std::string& out, const Cell& cell) {
    std::string parameters;
    // An empty glyph shows only its background: leave the foreground as it is.
    if (!cp437_is_blank(cell.ch) && (!fg_set_ || !(fg_ == cell.fg))) {
      add(parameters, colour_parameter(cell.fg, false));
      fg_ = cell.fg;
      fg_set_ = true;
    }
    // Black too is sent as black: on a terminal with a light background its own default
    // would put the white and grey text on white.
    if (!bg_set_ || !(bg_ == cell.bg)) {
      add(parameters, colour_parameter(cell.bg, true));
      bg_ = cell.bg;
      bg_set_ = true;
    }
    if (!parameters.empty()) out += "\x1b[" + parameters + "m";
  }

  void reset(std::string& out) {
    if (fg_set_ || bg_set_) out += "\x1b[0m";
    fg_set_ = bg_set_ = false;
  }

 private:
  static void add(std::string& parameters, const std::string& p) {
    if (!parameters.empty()) parameters.push_back(';');
    parameters += p;
  }
  std::string colour_parameter(const Rgb& c, bool background) const {
    if (output_ == ConsoleOutput::truecolor) {
      return std::string(background ? "48;2;" : "38;2;") + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" +
             std::to_string(c.b);
    }
    const int ansi = nearest_ansi(c);
    const int base = ansi < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
    return std::to_string(base + ansi % 8);
  }

  ConsoleOutput output_;
  Rgb fg_, bg_;
  bool fg_set_ = false, bg_set_ = false;
};

}  // namespace

ConsoleOutput console_output_for(bool is_terminal, const char* colorterm) {
  if (!is_terminal) return ConsoleOutput::plain;
  if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ConsoleOutput::truecolor;
  }
  return ConsoleOutput::ansi16;
}

bool colour_wanted(const char* term, const char* no_color) {
  if (no_color != nullptr && no_color[0] != '\0') return false;
  return !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

std::string draw_text_screen(std::span<const hw::u8> cells, hw::u8 cursor_row, hw::u8 cursor_col,
                             const std::array<hw::u8, 768>& dac, ConsoleOutput output, int terminal_columns) {
  const int columns = terminal_columns < 1 ? 1 : terminal_columns > kColumns ? kColumns : terminal_columns;
  const int cursor_r = cursor_row < kRows ? cursor_row : kRows - 1;
  const int cursor_c = cursor_col < columns ? cursor_col : columns - 1;
  int last = -1;
  for (int row = kRows - 1; row >= 0 && last < 0; --row) {
    if (row_length(cells, dac, row) > 0) last = row;
  }

  std::string out;
  if (output == ConsoleOutput::plain) {
    for (int row = 0; row <= last; ++row) {
      const int length = std::min(row_length(cells, dac, row), columns);
      std::string line;
      for (int col = 0; col < length; ++col) append_glyph(line, cell_at(cells, dac, row, col).ch);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + "\n";
    }
    for (int row = last + 1; row < cursor_r; ++row) out += "\n";
    return out;
  }

  ColourState colours(output);
  for (int row = 0; row <= last; ++row) {
    int length = std::min(row_length(cells, dac, row), columns);
    while (length > 0 && cell_at(cells, dac, row, length - 1).blank()) --length;
    for (int col = 0; col < length; ++col) {
      const Cell cell = cell_at(cells, dac, row, col);
      colours.to(out, cell);
      append_glyph(out, cell.ch);
    }
    colours.reset(out);
    // CR first: after a character in the terminal's last column it ends the pending wrap.
    out += "\r\n";
  }
  // The terminal cursor now stands at the start of row last + 1.
  if (cursor_r > last) {
    for (int row = last + 1; row < cursor_r; ++row) out += "\r\n";
  } else {
    out += "\x1b[" + std::to_string(last + 1 - cursor_r) + "A";
  }
  if (cursor_c > 0) out += "\x1b[" + std::to_string(cursor_c) + "C";
  out += "\x1b[0m";
  return out;
}

std::string dos_output_as_text(std::span<const hw::u8> bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const hw::u8 b = bytes[i];
    switch (b) {
      case 0x00:
      case 0x07:
        break;
      case 0x08:
        out.push_back('\b');
        break;
      case 0x09:
        out.push_back('\t');
        break;
      case 0x0A:
        out.push_back('\n');
        break;
      case 0x0D: {
        const bool beside_line_feed = (i + 1 < bytes.size() && bytes[i + 1] == 0x0A) || (i > 0 && bytes[i - 1] == 0x0A);
        if (!beside_line_feed) out.push_back('\r');
        break;
      }
      default:
        append_utf8(out, cp437_to_unicode(b));
        break;
    }
  }
  return out;
}

}  // namespace host
