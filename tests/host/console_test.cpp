// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal as the DOS console: which rows are drawn, in which colours, where the cursor
// goes.
#include "host/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hw/vga/adapter.h"

namespace {

using hw::u8;

// An 80 x 25 text screen of spaces in attribute 07h, as mode 3 leaves it.
struct TextScreen {
  std::vector<u8> cells = std::vector<u8>(4000);
  std::array<u8, 768> dac = hw::default_dac_mode3();
  TextScreen() {
    for (std::size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = 0x20;
      cells[i + 1] = 0x07;
    }
  }
  void put(int row, int col, const std::string& text, u8 attribute = 0x07) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::size_t at = (static_cast<std::size_t>(row) * 80 + static_cast<std::size_t>(col) + i) * 2;
      cells[at] = static_cast<u8>(text[i]);
      cells[at + 1] = attribute;
    }
  }
  std::string draw(u8 cursor_row, u8 cursor_col, host::ConsoleOutput output, int columns = 80) const {
    return host::draw_text_screen(cells, cursor_row, cursor_col, dac, output, columns);
  }
};

TEST(ConsolePlain, RowsUpToTheLastTextThenLineEndsDownToTheCursor) {
  TextScreen screen;
  screen.put(0, 0, "HELLO");
  screen.put(2, 5, "WORLD");
  // Row 3 is the next line after the text; the cursor on row 4 needs one more.
  EXPECT_EQ(screen.draw(4, 7, host::ConsoleOutput::plain), "HELLO\n\n     WORLD\n\n");
  EXPECT_EQ(screen.draw(3, 0, host::ConsoleOutput::plain), "HELLO\n\n     WORLD\n");
}

TEST(ConsolePlain, EndScreenAboveTheCursorPutsThePromptBelowIt) {
  // The intro's way out: an end screen on rows 0..22, then 23 line feeds leave the cursor
  // on row 23, the first row after the picture.
  TextScreen screen;
  for (int row = 0; row <= 22; ++row) screen.put(row, 0, "#", 0x1E);
  const std::string text = screen.draw(23, 0, host::ConsoleOutput::plain);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 23);
  EXPECT_EQ(text.substr(text.size() - 2), "#\n");
}

TEST(ConsolePlain, TextBelowTheCursorIsKept) {
  TextScreen screen;
  screen.put(0, 0, "TOP");
  screen.put(24, 0, "BOTTOM");
  const std::string text = screen.draw(2, 0, host::ConsoleOutput::plain);
  EXPECT_NE(text.find("BOTTOM\n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
}

TEST(ConsolePlain, BlankScreenWithCursorHomeWritesNothing) {
  TextScreen screen;
  EXPECT_EQ(screen.draw(0, 0, host::ConsoleOutput::plain), "");
  EXPECT_EQ(screen.draw(0, 0, host::ConsoleOutput::truecolor), "\x1b[0m");
}

TEST(ConsolePlain, ColouredBackgroundIsNotBlankButBlackIsWhateverTheAttribute) {
  TextScreen screen;
  screen.put(3, 0, "    ", 0x10);  // a blue bar of spaces
  screen.put(5, 0, "    ", 0x0F);  // spaces on black: nothing to see
  EXPECT_EQ(screen.draw(0, 0, host::ConsoleOutput::plain), "\n\n\n\n");
}

TEST(ConsolePlain, CodePage437BoxCharactersComeOutAsUnicode) {
  TextScreen screen;
  screen.put(0, 0, "\xC9\xCD\xBB \xDA\xC4\xBF \xB0\xB1\xB2\xDB \x01\x7F\xE1\x82");
  EXPECT_EQ(screen.draw(1, 0, host::ConsoleOutput::plain), "╔═╗ ┌─┐ ░▒▓█ ☺⌂ßé\n");
}

TEST(ConsoleColour, TruecolourFromTheDacThroughTheAttributePalette) {
  TextScreen screen;
  screen.put(0, 0, "A", 0x1E);  // yellow on blue
  EXPECT_EQ(screen.draw(1, 0, host::ConsoleOutput::truecolor),
            "\x1b[38;2;255;255;85;48;2;0;0;170mA\x1b[0m\r\n\x1b[0m");
  // Text colour 14 is DAC entry 3Eh: the colour the program left there is the one shown.
  screen.dac[0x3E * 3] = 10;
  screen.dac[0x3E * 3 + 1] = 20;
  screen.dac[0x3E * 3 + 2] = 30;
  EXPECT_EQ(screen.draw(1, 0, host::ConsoleOutput::truecolor),
            "\x1b[38;2;40;80;121;48;2;0;0;170mA\x1b[0m\r\n\x1b[0m");
}

TEST(ConsoleColour, SixteenColourFallbackPicksTheNearestAnsiColour) {
  struct Case {
    u8 attribute;
    const char* sgr;
  };
  const Case cases[] = {
      {0x07, "\x1b[37;40m"},  {0x08, "\x1b[90;40m"},     {0x1E, "\x1b[93;44m"},
      {0x4F, "\x1b[97;41m"},  {0x06, "\x1b[33;40m"},     {0x71, "\x1b[34;47m"},
      {0x9C, "\x1b[91;44m"},  // bit 7 blinks: the background stays dark blue
  };
  for (const Case& c : cases) {
    TextScreen screen;
    screen.put(0, 0, "x", c.attribute);
    EXPECT_EQ(screen.draw(1, 0, host::ConsoleOutput::ansi16), std::string(c.sgr) + "x\x1b[0m\r\n\x1b[0m")
        << "attribute " << int{c.attribute};
  }
}

TEST(ConsoleColour, ColoursChangeOnlyWhereTheAttributeDoes) {
  TextScreen screen;
  screen.put(0, 0, "ab", 0x0A);
  screen.put(0, 2, "  ", 0x07);  // blank on black inside the row: still on black
  screen.put(0, 4, "cd", 0x0C);
  EXPECT_EQ(screen.draw(1, 0, host::ConsoleOutput::ansi16), "\x1b[92;40mab  \x1b[91mcd\x1b[0m\r\n\x1b[0m");
}

TEST(ConsoleColour, BlackIsSentAsBlackNeverAsTheTerminalsDefault) {
  // The intro's end screen: white names on black, with gaps of black between them. On a
  // terminal with a light background, its default background would hide them.
  TextScreen screen;
  screen.put(0, 0, "Tinlamp", 0x0F);
  screen.put(0, 12, "Mothwick", 0x07);
  EXPECT_EQ(screen.draw(1, 0, host::ConsoleOutput::truecolor),
            "\x1b[38;2;255;255;255;48;2;0;0;0mTinlamp     \x1b[38;2;170;170;170mMothwick\x1b[0m\r\n\x1b[0m");
  EXPECT_EQ(screen.draw(1, 0, host::ConsoleOutput::ansi16), "\x1b[97;40mTinlamp     \x1b[37mMothwick\x1b[0m\r\n\x1b[0m");
}

TEST(ConsoleCursor, TerminalCursorGoesWhereTheEmulatedOneStands) {
  TextScreen screen;
  screen.put(0, 0, "ONE");
  screen.put(1, 0, "TWO");
  // Below the text: line ends down to its row, then across to its column.
  EXPECT_EQ(screen.draw(4, 6, host::ConsoleOutput::ansi16),
            "\x1b[37;40mONE\x1b[0m\r\n\x1b[37;40mTWO\x1b[0m\r\n\r\n\r\n\x1b[6C\x1b[0m");
  // Above the last text: back up onto it, as DOS would leave its prompt there.
  const std::string up = screen.draw(0, 2, host::ConsoleOutput::truecolor);
  EXPECT_EQ(up.substr(up.size() - 12), "\x1b[2A\x1b[2C\x1b[0m");
}

TEST(ConsoleCursor, NarrowTerminalCutsRowsInsteadOfWrappingThem) {
  TextScreen screen;
  screen.put(0, 0, "0123456789ABCDEF");
  screen.put(1, 70, "far right");
  EXPECT_EQ(screen.draw(1, 75, host::ConsoleOutput::ansi16, 10),
            "\x1b[37;40m0123456789\x1b[0m\r\n\r\n\x1b[1A\x1b[9C\x1b[0m");
}

TEST(ConsoleOutputChoice, NoColorAndDumbTerminalsGetPlainRowsCutAtTheirWidth) {
  struct Case {
    const char* term;
    const char* no_color;
    bool colour;
  };
  for (const Case c : {Case{"xterm-256color", nullptr, true}, Case{"xterm", "", true}, Case{"xterm", "1", false},
                       Case{"dumb", nullptr, false}, Case{nullptr, nullptr, true}, Case{"dumb", "yes", false}}) {
    SCOPED_TRACE(std::string(c.term ? c.term : "(unset)") + " / " + (c.no_color ? c.no_color : "(unset)"));
    EXPECT_EQ(host::colour_wanted(c.term, c.no_color), c.colour);
  }
  TextScreen screen;
  screen.put(0, 0, "0123456789ABCDEF", 0x1E);
  screen.put(2, 3, "END");
  // The same rows and line ends as in colour, with no escape sequence at all.
  EXPECT_EQ(screen.draw(3, 0, host::ConsoleOutput::plain, 10), "0123456789\n\n   END\n");
}

TEST(ConsoleOutputChoice, FollowsTheTerminalAndColorterm) {
  EXPECT_EQ(host::console_output_for(false, "truecolor"), host::ConsoleOutput::plain);
  EXPECT_EQ(host::console_output_for(true, "truecolor"), host::ConsoleOutput::truecolor);
  EXPECT_EQ(host::console_output_for(true, "24bit"), host::ConsoleOutput::truecolor);
  EXPECT_EQ(host::console_output_for(true, nullptr), host::ConsoleOutput::ansi16);
  EXPECT_EQ(host::console_output_for(true, "yes"), host::ConsoleOutput::ansi16);
}

TEST(DosOutput, LineEndsBecomeNewlinesAndCodePage437BecomesUtf8) {
  auto text = [](const std::string& bytes) {
    return host::dos_output_as_text(std::vector<u8>(bytes.begin(), bytes.end()));
  };
  EXPECT_EQ(text("Runtime error 203 at 0000:0000.\r\n"), "Runtime error 203 at 0000:0000.\n");
  EXPECT_EQ(text("a\n\rb\n\r"), "a\nb\n");
  EXPECT_EQ(text("ding\x07!"), "ding!");
  EXPECT_EQ(text("caf\x82 \xC4\xC4"), "café ──");
  EXPECT_EQ(text("50%\rdone"), "50%\rdone");
}

}  // namespace
