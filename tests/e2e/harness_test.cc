// Tests of the test harness itself: the terminal emulator against byte
// sequences with known results, the pseudo-terminal against small shell
// programs and against tmux, the child runner and the temporary directories.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "support/child_process.h"
#include "support/pty_harness.h"
#include "support/temp_dir.h"
#include "support/terminal_emulator.h"

namespace {

// Feeds bytes with known effects to the terminal emulator and reads back cells, text and cursor,
// with columns and rows counted from 1. The pseudo-terminal tests run shell scripts whose output
// ends up in the same kind of screen, so the same lookups serve both. Those tests wait for a text
// before they send keys or resize, and mostly for the exit before they read the final screen. The
// last groups check the child runner's streams, limits and exit states, and the temporary
// directories.
TerminalScreen Fed(const std::string& bytes) {
  TerminalScreen screen;
  FeedTerminal(screen, bytes);
  return screen;
}

// Every cell 'x', light grey on black, cursor at the top left.
TerminalScreen FullOfX() {
  std::string bytes;
  for (int row = 1; row <= TerminalRows; ++row) {
    // Each row is positioned on its own, so no glyph has to wrap. Row 25 can be filled to column
    // 80 without scrolling, because the scroll waits for a further glyph.
    bytes += "\x1b[" + std::to_string(row) + ";1H" + std::string(TerminalColumns, 'x');
  }
  return Fed(bytes + "\x1b[H");
}

std::vector<std::string> Shell(const std::string& script) {
  return {"/bin/sh", "-c", script};
}

// ----- The emulator alone ---------------------------------------------------

TEST(TerminalEmulator, PositionedColouredText) {
  // The position is given as row;column, so 5;10 is column 10 of row 5. Yellow is 3 in ANSI order
  // and 6 in PC order, and bold adds 8, giving 14; ANSI blue 4 becomes 1. The attribute is 14 + 16
  // * 1 = 0x1e.
  TerminalScreen screen = Fed("\x1b[2J\x1b[5;10H\x1b[1;33;44mAB\x1b[0mC");
  CellView a = CellAt(screen, 10, 5);
  EXPECT_EQ('A', a.code);
  EXPECT_EQ(14, a.fg);
  EXPECT_EQ(1, a.bg);
  EXPECT_EQ(14 + 16 * 1, a.attribute);
  EXPECT_EQ('B', CellAt(screen, 11, 5).code);
  EXPECT_EQ(0x1e, CellAt(screen, 11, 5).attribute);
  EXPECT_EQ(7, CellAt(screen, 12, 5).attribute) << "SGR 0 goes back to light grey on black";
  EXPECT_EQ(' ', CellAt(screen, 9, 5).code);
  EXPECT_EQ(13, screen.cursorColumn);
  EXPECT_EQ(5, screen.cursorRow);
  // Columns 6 to 9 are blank and the three glyphs fill 10 to 12.
  EXPECT_EQ("    ABC", TextAt(screen, 6, 5, 7));
}

TEST(TerminalEmulator, AnsiColoursBecomePcColours) {
  // ANSI has red in the lowest bit and blue in the highest, the PC the other way round: 1 becomes
  // 4, 3 becomes 6, and 0, 2, 5 and 7 stay the same.
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int ansi = 0; ansi < 8; ++ansi) {
    SCOPED_TRACE(ansi);
    EXPECT_EQ(expected[ansi], PcColourOfAnsi(ansi));
    // N has the same colour in front and behind; B then takes the bright foreground from the 90s,
    // which is the PC colour plus 8.
    TerminalScreen screen =
        Fed("\x1b[" + std::to_string(30 + ansi) + ";" + std::to_string(40 + ansi) + "mN\x1b[" +
            std::to_string(90 + ansi) + "mB");
    EXPECT_EQ(expected[ansi], CellAt(screen, 1, 1).fg);
    EXPECT_EQ(expected[ansi], CellAt(screen, 1, 1).bg);
    EXPECT_EQ(expected[ansi] + 8, CellAt(screen, 2, 1).fg);
  }
}

TEST(TerminalEmulator, GraphicRenditions) {
  // Bold brightens the foreground before reverse video swaps the pair, so 1;31;44;7 gives
  // foreground 1 on background 12. Colours from the 256-colour and RGB forms are reduced to the
  // sixteen PC colours, for example 196 to 4.
  struct Case {
    const char* sgr;
    int fg, bg;
    bool blink;
  } cases[] = {
      {"", 7, 0, false},           {"1", 15, 0, false},         {"1;31", 12, 0, false},
      {"31;1", 12, 0, false},      {"1;94", 9, 0, false},       {"1;33;22", 6, 0, false},
      {"33;39", 7, 0, false},      {"44;49", 7, 0, false},      {"5", 7, 0, true},
      {"5;25", 7, 0, false},       {"0;5;97;47", 15, 7, true},  {"31;44;7", 1, 4, false},
      {"31;44;7;27", 4, 1, false}, {"1;31;44;7", 1, 12, false}, {"31;44;0", 7, 0, false},
      {"38;5;4", 1, 0, false},     {"38;5;12", 9, 0, false},    {"48;5;6", 7, 3, false},
      {"38;5;196", 4, 0, false},   {"38;5;231", 15, 0, false},  {"38;2;255;255;85", 14, 0, false},
      {"100", 7, 8, false},        {"1;5;36;41", 11, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sgr);
    // The empty case sends a sequence with no parameter, which counts as SGR 0.
    CellView cell = CellAt(Fed(std::string("\x1b[") + c.sgr + "mX"), 1, 1);
    EXPECT_EQ(c.fg, cell.fg);
    EXPECT_EQ(c.bg, cell.bg);
    EXPECT_EQ(c.blink, cell.blink);
  }
}

TEST(TerminalEmulator, CursorMovement) {
  // The expected values are column first, although the sequences give the row first. A count of 0
  // moves one step, moves stop at the edges, and a line feed keeps its column. In the last case b
  // lands in the bottom right cell and the cursor stays there, since the wrap is still pending.
  // The save and restore literals are split because a digit after \x1b would be read as part of
  // the hex escape.
  struct Case {
    const char* bytes;
    int column, row;
  } cases[] = {
      {"", 1, 1},
      {"\x1b[5;10H", 10, 5},
      {"\x1b[5;10f", 10, 5},
      {"\x1b[5;10H\x1b[H", 1, 1},
      {"\x1b[7H", 1, 7},
      {"\x1b[;7H", 7, 1},
      {"\x1b[99;99H", 80, 25},
      {"\x1b[10;10H\x1b[3A", 10, 7},
      {"\x1b[10;10H\x1b[A", 10, 9},
      {"\x1b[10;10H\x1b[20A", 10, 1},
      {"\x1b[10;10H\x1b[4B", 10, 14},
      {"\x1b[10;10H\x1b[30B", 10, 25},
      {"\x1b[10;10H\x1b[5C", 15, 10},
      {"\x1b[10;10H\x1b[0C", 11, 10},
      {"\x1b[10;10H\x1b[3D", 7, 10},
      {"\x1b[10;10H\x1b[99D", 1, 10},
      {"\x1b[10;10H\x1b[30G", 30, 10},
      {"\x1b[10;10H\x1b[3d", 10, 3},
      {"\x1b[10;10H\x1b[2E", 1, 12},
      {"\x1b[5;5H\r", 1, 5},
      {"\x1b[5;5H\n", 5, 6},
      {"\x1b[5;5H\b", 4, 5},
      {"\b", 1, 1},
      {"\t", 9, 1},
      {"abc\t", 9, 1},
      {"\x1b[1;79H\t\t", 80, 1},
      {"abc", 4, 1},
      {"\x1b[5;5H\x1b"
       "7\x1b[1;1H\x1b"
       "8",
       5, 5},
      {"\x1b[2;3H\x1b[s\x1b[H\x1b[u", 3, 2},
      {"\x1b[25;79Hab", 80, 25},
  };
  for (const Case& c : cases) {
    // Printed in escaped form, so that a failure message does not send the raw sequence to the
    // terminal showing the test output.
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    TerminalScreen screen = Fed(c.bytes);
    EXPECT_EQ(c.column, screen.cursorColumn);
    EXPECT_EQ(c.row, screen.cursorRow);
  }
}

TEST(TerminalEmulator, ErasesWithTheCurrentBackground) {
  // Probes: (39,12) (40,12) (41,12) (1,11) (80,13) after an erase at (40,12).
  struct Case {
    // The cell under the cursor is erased in both directions. "x__x_" for an erase to the end
    // keeps (39,12) and (1,11) and clears (40,12), (41,12) and (80,13); the erase to the start
    // gives "__x_x".
    const char* erase;
    const char* probes;  // x kept, _ erased
  } cases[] = {
      {"\x1b[J", "x__x_"},  {"\x1b[0J", "x__x_"}, {"\x1b[1J", "__x_x"}, {"\x1b[2J", "_____"},
      {"\x1b[3J", "_____"}, {"\x1b[K", "x__xx"},  {"\x1b[1K", "__xxx"}, {"\x1b[2K", "___xx"},
      {"\x1b[2X", "x__xx"}, {"\x1b[X", "x_xxx"},
  };
  const int probes[5][2] = {{39, 12}, {40, 12}, {41, 12}, {1, 11}, {80, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.erase)));
    TerminalScreen screen = FullOfX();
    // ANSI background 44 is PC colour 1. The x cells were written on 0, so the background tells an
    // erased cell from an untouched one.
    FeedTerminal(screen, std::string("\x1b[12;40H\x1b[44m") + c.erase);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      CellView cell = CellAt(screen, probes[i][0], probes[i][1]);
      bool erased = c.probes[i] == '_';
      EXPECT_EQ(erased ? ' ' : 'x', cell.code);
      EXPECT_EQ(erased ? 1 : 0, cell.bg);
    }
    // Erasing must leave the cursor where it was.
    EXPECT_EQ(40, screen.cursorColumn);
    EXPECT_EQ(12, screen.cursorRow);
  }
}

TEST(TerminalEmulator, FullLastRowDoesNotScrollUntilTheNextGlyph) {
  // The eightieth glyph fills the bottom right cell and leaves the wrap pending, so "top" is still
  // on row 1.
  TerminalScreen screen = Fed("\x1b[1;1Htop\x1b[24;1Hrow24\x1b[25;1H" + std::string(80, '='));
  EXPECT_EQ("top", TextAt(screen, 1, 1, 3));
  EXPECT_EQ(std::string(80, '='), RowText(screen, 25));
  EXPECT_EQ(80, screen.cursorColumn);
  // This glyph carries out the pending wrap: the screen moves up one row, the full row goes from
  // 25 to 24, and the plus sign starts the new row 25.
  FeedTerminal(screen, "+");
  EXPECT_EQ(std::string(80, '='), RowText(screen, 24));
  EXPECT_EQ("+ ", TextAt(screen, 1, 25, 2));
  EXPECT_EQ("row24", TextAt(screen, 1, 23, 5));
  EXPECT_EQ("   ", TextAt(screen, 1, 1, 3)) << "row 1 scrolled away";
}

TEST(TerminalEmulator, LineFeedScrollsAtTheBottom) {
  std::string bytes;
  for (int line = 1; line <= 30; ++line) bytes += "line" + std::to_string(line) + "\r\n";
  TerminalScreen screen = Fed(bytes);
  EXPECT_EQ("line7 ", TextAt(screen, 1, 1, 6));
  EXPECT_EQ("line30 ", TextAt(screen, 1, 24, 7));
  EXPECT_EQ(std::string(80, ' '), RowText(screen, 25));
  EXPECT_EQ(25, screen.cursorRow);
}

TEST(TerminalEmulator, ScrollRegionAndLineEdits) {
  std::string rows;
  for (int row = 1; row <= TerminalRows; ++row) {
    // Row 1 starts with A and row 25 with Y, so the first column shows where each row went.
    rows += "\x1b[" + std::to_string(row) + ";1H" + static_cast<char>('A' + row - 1);
  }
  // In the first case the region is rows 5 to 10: the line feed on row 10 drops E, blanks row 10
  // and leaves K on row 11. The reverse index at row 5 drops J instead. Inserting two lines at row
  // 3 pushes X and Y off the bottom, while deleting two there takes C and D and leaves two blank
  // rows at the end.
  struct Case {
    const char* bytes;
    const char* column1;  // column 1 of rows 1..25 afterwards
  } cases[] = {
      {"\x1b[5;10r\x1b[10;1H\n", "ABCDFGHIJ KLMNOPQRSTUVWXY"},
      {"\x1b[5;10r\x1b[5;1H\x1bM", "ABCD EFGHIKLMNOPQRSTUVWXY"},
      {"\x1b[3;1H\x1b[2L", "AB  CDEFGHIJKLMNOPQRSTUVW"},
      {"\x1b[3;1H\x1b[2M", "ABEFGHIJKLMNOPQRSTUVWXY  "},
      {"\x1b[S", "BCDEFGHIJKLMNOPQRSTUVWXY "},
      {"\x1b[2T", "  ABCDEFGHIJKLMNOPQRSTUVW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    TerminalScreen screen = Fed(rows + c.bytes);
    std::string column1;
    for (int row = 1; row <= TerminalRows; ++row) column1 += RowText(screen, row)[0];
    EXPECT_EQ(c.column1, column1);
  }
}

TEST(TerminalEmulator, InsertAndDeleteCharacters) {
  // Column 3 holds c, so deleting two characters takes c and d and pulls the rest left; inserting
  // two pushes c to the right behind two blanks.
  EXPECT_EQ("abef  ", TextAt(Fed("abcdef\x1b[3G\x1b[2P"), 1, 1, 6));
  EXPECT_EQ("ab  cdef", TextAt(Fed("abcdef\x1b[3G\x1b[2@"), 1, 1, 8));
}

TEST(TerminalEmulator, Utf8GlyphsMapBackToCp437) {
  // The euro sign has no place in code page 437 and gives -1, yet it still takes one cell.
  struct Case {
    const char* utf8;
    int code;
  } cases[] = {
      {"\u2500", 196}, {"\u2591", 176}, {"\u25a0", 254}, {"\u2588", 219},
      {"\u2554", 201}, {"\u263a", 1},   {"\u2302", 127}, {"\u00c7", 128},
      {"\u00a0", 255}, {"A", 65},       {" ", 32},       {"\u20ac", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    TerminalScreen screen = Fed(c.utf8);
    EXPECT_EQ(c.code, CellAt(screen, 1, 1).code);
    EXPECT_EQ(2, screen.cursorColumn) << "one cell per glyph";
  }
}

TEST(TerminalEmulator, EveryCp437GlyphRoundTrips) {
  std::string bytes;
  for (int code = 0; code < 256; ++code)
    bytes += Utf8Of(Cp437ToUnicode(static_cast<uint8_t>(code)));
  TerminalScreen screen = Fed(bytes);
  // With 80 cells to a row, code 255 sits at column 1 + 255 % 80 = 16 of row 1 + 255 / 80 = 4.
  // Code 0 is left to the check below, because it reads back as 32 and not as itself.
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(code, CellAt(screen, 1 + code % 80, 1 + code / 80).code);
  }
  EXPECT_EQ(' ', CellAt(screen, 1, 1).code) << "code 0 shows as a blank";
  std::string row1 = RowCp437(screen, 1);
  EXPECT_EQ(std::string("\x20\x01\x02\x03", 4), row1.substr(0, 4));
}

TEST(TerminalEmulator, Utf8SplitAcrossReadsAndMalformed) {
  // The three bytes of U+2500 arrive in separate feeds, so the unfinished character has to be kept
  // in the screen between calls.
  TerminalScreen screen;
  FeedTerminal(screen, "\xe2");
  FeedTerminal(screen, "\x94");
  FeedTerminal(screen, "\x80!");
  EXPECT_EQ(196, CellAt(screen, 1, 1).code);
  EXPECT_EQ('!', CellAt(screen, 2, 1).code);

  // The lead byte E2 is not followed by a continuation byte, and FF cannot occur in UTF-8. Each
  // becomes one replacement character, and the letter after it must not be swallowed. The literals
  // are split because A and B are hex digits and would otherwise extend the escapes.
  TerminalScreen broken =
      Fed("\xe2"
          "A\xff"
          "B");
  EXPECT_EQ(U'\uFFFD', CellAt(broken, 1, 1).codePoint);
  EXPECT_EQ('A', CellAt(broken, 2, 1).code);
  EXPECT_EQ(U'\uFFFD', CellAt(broken, 3, 1).codePoint);
  EXPECT_EQ('B', CellAt(broken, 4, 1).code);
  EXPECT_EQ(2, broken.invalidBytes);
  // A character merely split between feeds does not count as invalid.
  EXPECT_EQ(0, screen.invalidBytes);
}

TEST(TerminalEmulator, LineDrawingSetAndBack) {
  // ESC ( 0 selects the line-drawing set, in which l, q, w and k are a corner, a line, a tee and a
  // corner. After ESC ( B the same q and x are plain letters again.
  TerminalScreen screen = Fed("\x1b(0lqwk tuxa~\x1b(Bq x");
  const int expected[] = {218, 196, 194, 191, ' ', 195, 180, 179, 177, 250, 'q', ' ', 'x'};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(expected[i], CellAt(screen, 1 + i, 1).code) << i;
  EXPECT_FALSE(screen.lineDrawing);
  // Letters below 0x5F and digits are the same in both sets.
  EXPECT_EQ("AZ09 ", TextAt(Fed("\x1b(0AZ09"), 1, 1, 5));
}

TEST(TerminalEmulator, Latin1BytesAreTheirOwnCharacters) {
  TerminalScreen screen;
  screen.encoding = TerminalEncoding::Latin1;
  // Byte 85 prints nothing and takes no cell, so the exclamation mark follows A directly in the
  // sixth cell.
  FeedTerminal(screen,
               "\xe9\xa0\xb0\xc7"
               "A\x85!");
  const int expected[] = {130, 255, 248, 128, 'A', '!'};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(expected[i], CellAt(screen, 1 + i, 1).code) << i;
  EXPECT_EQ(1, screen.invalidBytes) << "0x85 is a C1 control, not a character";
  // UTF-8 read as Latin-1 shows as two characters.
  FeedTerminal(screen, "\r\n\xe2\x94\x80");
  EXPECT_EQ(U'\u00e2', CellAt(screen, 1, 2).codePoint);
}

TEST(TerminalEmulator, ResizeKeepsTheCellsWithinBothSizes) {
  // The six letters fill columns 75 to 80, all outside the width of 60 that comes next, and "last"
  // leaves the cursor on row 25, below the new height of 20.
  TerminalScreen screen = Fed("\x1b[1;75Habcdef\x1b[25;1Hlast");
  ResizeTerminal(screen, 60, 20);
  EXPECT_EQ(60, screen.columns);
  EXPECT_EQ(20, screen.rows);
  EXPECT_EQ(std::string(60, ' '), RowText(screen, 1));
  EXPECT_EQ(20, screen.cursorRow) << "the cursor stays inside";
  FeedTerminal(screen, "\x1b[20;60HZ");
  EXPECT_EQ('Z', CellAt(screen, 60, 20).code);
  // Growing again keeps the Z at (60,20), but cells dropped by the smaller size come back blank.
  ResizeTerminal(screen, 132, 43);
  EXPECT_EQ('Z', CellAt(screen, 60, 20).code);
  EXPECT_EQ(' ', CellAt(screen, 75, 1).code) << "cut off by the smaller size";
  FeedTerminal(screen, "\x1b[43;132HQ");
  EXPECT_EQ('Q', CellAt(screen, 132, 43).code);
  EXPECT_EQ(132u, RowText(screen, 43).size());
}

TEST(TerminalEmulator, ThemeBackgroundWithAndWithoutBackColourErase) {
  for (bool bce : {true, false}) {
    SCOPED_TRACE(bce);
    TerminalScreen screen;
    SetTerminalTheme(screen, 7, bce);
    EXPECT_EQ(7, CellAt(screen, 80, 25).bg);
    // The erase runs with a black background. With back colour erase the cleared cells take that
    // black, without it they take the theme's 7; glyphs written in black are black either way. SGR
    // 0 and SGR 49 both return to the theme's background and not to 0.
    FeedTerminal(screen, "\x1b[0;37;40m\x1b[2JA\x1b[0mB\x1b[49mC");
    EXPECT_EQ(bce ? 0 : 7, CellAt(screen, 40, 12).bg);
    EXPECT_EQ(0, CellAt(screen, 1, 1).bg) << "written in black";
    EXPECT_EQ(7, CellAt(screen, 2, 1).bg) << "SGR 0 is the theme's colours";
    EXPECT_EQ(7, CellAt(screen, 3, 1).bg);
  }
}

TEST(TerminalEmulator, SequencesWithoutGlyphsLeaveNoTrace) {
  // Title, device control and private strings run to their terminator, BEL or ESC backslash, and
  // their text must not reach the screen. The last entry checks that a long parameter list is also
  // consumed to its final letter.
  const char* sequences[] = {
      "\x1b]0;window title\a",
      "\x1b]2;title\x1b\\",
      "\x1bP+q544e\x1b\\",
      "\x1b_private\x1b\\",
      "\x1b[>c",
      "\x1b[?1h",
      "\x1b[?2004l",
      "\x1b(B",
      "\x1b[3 q",
      "\x1b[!p",
      "\x1b=",
      "\x1b[c",
      "\a",
      "\x0e\x0f",
      "\x1b[12;20;30;40;50;60;70;80;90;1;2;3;4;5;6;7;8;9m",
  };
  for (const char* sequence : sequences) {
    SCOPED_TRACE(testing::PrintToString(std::string(sequence)));
    // A and B enclose the sequence, so a stray glyph or a cursor move would part them.
    TerminalScreen screen = Fed(std::string("A") + sequence + "B");
    EXPECT_EQ("AB ", TextAt(screen, 1, 1, 3));
    EXPECT_FALSE(screen.alternateScreenUsed);
  }
}

TEST(TerminalEmulator, CursorVisibilityAndAlternateScreen) {
  TerminalScreen screen = Fed("main\x1b[?25l");
  EXPECT_FALSE(screen.cursorVisible);
  EXPECT_FALSE(screen.alternateScreenUsed);
  FeedTerminal(screen, "\x1b[?1049h");
  EXPECT_TRUE(screen.alternateScreenUsed);
  EXPECT_EQ("    ", TextAt(screen, 1, 1, 4)) << "the alternate screen starts blank";
  // The text "alt" goes to the alternate screen and disappears with it, while the main screen
  // comes back with its text and with the cursor in column 5, just after "main".
  FeedTerminal(screen, "\x1b[10;10Halt\x1b[?1049l\x1b[?25h");
  EXPECT_EQ("main", TextAt(screen, 1, 1, 4));
  EXPECT_FALSE(ScreenContains(screen, "alt"));
  EXPECT_EQ(5, screen.cursorColumn) << "1049 restores the cursor";
  EXPECT_TRUE(screen.cursorVisible);
  EXPECT_TRUE(screen.alternateScreenUsed) << "the record stays after leaving";
}

TEST(TerminalEmulator, FindsTextAsUtf8OrCp437) {
  // The three box glyphs take columns 12 to 14 and the space 15, so the text starts at 16 although
  // each box glyph is three bytes long.
  TerminalScreen screen = Fed("\x1b[7;12H\u2554\u2550\u2557 where to extract");
  int column = 0, row = 0;
  ASSERT_TRUE(FindOnScreen(screen, "where to extract", &column, &row));
  EXPECT_EQ(16, column) << "columns count glyphs, not UTF-8 bytes";
  EXPECT_EQ(7, row);
  EXPECT_TRUE(ScreenContains(screen, "\u2554\u2550\u2557"));
  // The same three glyphs as code page 437 bytes.
  EXPECT_TRUE(ScreenContains(screen, "\xc9\xcd\xbb"));
  EXPECT_FALSE(ScreenContains(screen, "where to extracted"));
}

TEST(TerminalEmulator, DumpShowsRowsAttributesAndCursor) {
  // A and B stand in columns 3 and 4. Foreground 14 is dumped as the hex digit e, so the row reads
  // 77ee777 over 0011000, with stars under the two blinking cells.
  std::string dump = DumpScreen(Fed("\x1b[2;3H\x1b[5;1;33;44mAB\x1b[0m\x1b[?25l"));
  EXPECT_NE(std::string::npos, dump.find("02 |  AB   ")) << dump;
  EXPECT_NE(std::string::npos, dump.find("fg |77ee777")) << dump;
  EXPECT_NE(std::string::npos, dump.find("bg |0011000")) << dump;
  EXPECT_NE(std::string::npos, dump.find("bl |  **  ")) << dump;
  EXPECT_EQ(std::string::npos, dump.find("fg |7777777")) << "plain rows have no attribute lines";
  EXPECT_NE(std::string::npos, dump.find("cursor at column 5, row 2, hidden")) << dump;
}

// ----- The pseudo-terminal ----------------------------------------------------

TEST(PtyHarness, ShowsWhatAProgramDraws) {
  // The backslashes are doubled so that the shell's printf, and not the C++ compiler, turns \033
  // into the escape byte.
  PtyProcess p = StartInPty(Shell("printf '\\033[2J\\033[5;10H\\033[1;33;44mAB\\033[0m'"));
  ASSERT_TRUE(p.startError.empty()) << p.startError;
  int exitCode = -1;
  ASSERT_TRUE(WaitForExit(p, 10000, &exitCode)) << DumpScreen(p);
  EXPECT_EQ(0, exitCode);
  EXPECT_EQ('A', CellAt(p, 10, 5).code) << DumpScreen(p);
  EXPECT_EQ(0x1e, CellAt(p, 10, 5).attribute);
  EXPECT_EQ(0x1e, CellAt(p, 11, 5).attribute);
  EXPECT_EQ(7, CellAt(p, 12, 5).attribute);
  EXPECT_EQ("         AB ", TextAt(p, 1, 5, 12));
  EXPECT_EQ(12, p.screen.cursorColumn);
  EXPECT_FALSE(p.screen.alternateScreenUsed);
  // The script sends 27 bytes. How many reads they arrive in is not fixed, so at least one chunk
  // is all that can be asked.
  EXPECT_GT(BytesReceived(p), 20);
  EXPECT_GE(ChunksReceived(p), 1);
}

TEST(PtyHarness, TerminalIs80By25WithXtermType) {
  // A COLUMNS or LINES inherited from the shell that runs the tests would
  // override the terminal's size in many programs.
  setenv("COLUMNS", "132", 1);
  // stty prints the rows before the columns. The empty brackets show that neither COLUMNS nor
  // LINES reached the child.
  PtyProcess p = StartInPty(Shell("stty size; echo \"$TERM\"; echo \"[$COLUMNS$LINES]\""));
  // Removed once the child has started, so that later tests in this process do not inherit it.
  unsetenv("COLUMNS");
  ASSERT_TRUE(WaitForExit(p, 10000)) << DumpScreen(p);
  EXPECT_EQ("25 80 ", TextAt(p, 1, 1, 6)) << DumpScreen(p);
  EXPECT_EQ("xterm-256color ", TextAt(p, 1, 2, 15));
  EXPECT_EQ("[] ", TextAt(p, 1, 3, 3));
}

TEST(PtyHarness, TerminalOfAnySizeAndResized) {
  ChildSetup setup;
  // The read holds the script between the two size reports, so the second is taken after the
  // resize, when Enter lets it go on.
  setup.argv = Shell("stty size; read x; stty size");
  PtyTerminal terminal;
  terminal.columns = 132;
  terminal.rows = 43;
  PtyProcess p = StartInPty(setup, terminal);
  ASSERT_TRUE(WaitForText(p, "43 132", 10000)) << DumpScreen(p);
  EXPECT_EQ(132, p.screen.columns);
  ResizePty(p, 60, 20);
  EXPECT_EQ(20, p.screen.rows);
  SendKeys(p, KeyEnter);
  ASSERT_TRUE(WaitForExit(p, 10000)) << DumpScreen(p);
  EXPECT_TRUE(ScreenContains(p, "20 60")) << DumpScreen(p);
}

TEST(PtyHarness, LocaleIsUtf8UnlessTheTestSaysOtherwise) {
  // LC_ALL takes precedence over LANG, so a value inherited from the test's own environment would
  // undo the UTF-8 locale. It stays set until both children have started.
  setenv("LC_ALL", "C", 1);
  PtyProcess utf8 = StartInPty(Shell("echo \"[$LANG][$LC_ALL]\""));
  ChildSetup latin1;
  latin1.argv = Shell("echo \"[$LANG][$TERM]\"");
  // These entries replace the harness's own defaults for the same two variables.
  latin1.environment = {"LANG=en_US.ISO-8859-1", "TERM=dumb"};
  PtyProcess other = StartInPty(latin1);
  unsetenv("LC_ALL");
  ASSERT_TRUE(WaitForExit(utf8, 10000)) << DumpScreen(utf8);
  ASSERT_TRUE(WaitForExit(other, 10000)) << DumpScreen(other);
  EXPECT_TRUE(ScreenContains(utf8, "[C.UTF-8][]")) << DumpScreen(utf8);
  EXPECT_TRUE(ScreenContains(other, "[en_US.ISO-8859-1][dumb]")) << DumpScreen(other);
}

TEST(PtyHarness, WorkingDirectoryAndEnvironment) {
  TempDir dir = MakeTempDir("pty-cwd");
  ASSERT_FALSE(dir.path.empty());
  PtyProcess p = StartInPty(Shell("pwd; echo \"$ZERITH_X\""), dir.path, {"ZERITH_X=forty-two"});
  ASSERT_TRUE(WaitForExit(p, 10000)) << DumpScreen(p);
  // The extra column has to be blank, which shows that the path ends there. The path must fit into
  // one row, as a longer one would wrap.
  EXPECT_EQ(dir.path + " ", TextAt(p, 1, 1, static_cast<int>(dir.path.size()) + 1));
  EXPECT_EQ("forty-two ", TextAt(p, 1, 2, 10));
  RemoveTempDir(dir);
}

TEST(PtyHarness, KeysReachTheProgramUnchanged) {
  // Each case is exactly eight bytes long, because head waits for eight: the third is 3 + 3 + 1 +
  // 1, the fourth 4 + 3 + 1.
  struct Case {
    std::string keys;
    int delayMs;
    const char* hex;
  } cases[] = {
      {"C:\\tmp\\x", 0, "43 3a 5c 74 6d 70 5c 78"},
      {"C:\\tmp\\x", 5, "43 3a 5c 74 6d 70 5c 78"},
      {std::string(KeyUp) + std::string(KeyLeft) + "\r\x7f", 0, "1b 5b 41 1b 5b 44 0d 7f"},
      {std::string(KeyDelete) + "\u2500\x03", 5, "1b 5b 33 7e e2 94 80 03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys) + " delay " + std::to_string(c.delayMs));
    // Raw mode keeps the terminal driver from turning the carriage return into a line feed, 7f
    // into an erase or 03 into an interrupt, and -echo keeps the keys off the screen. "ready" is
    // printed after stty, so waiting for it makes sure that the mode is set before the keys
    // arrive.
    PtyProcess p = StartInPty(Shell("stty raw -echo; echo ready; head -c 8 | od -An -tx1"));
    ASSERT_TRUE(WaitForText(p, "ready", 10000)) << DumpScreen(p);
    SendKeys(p, c.keys, c.delayMs);
    int exitCode = -1;
    ASSERT_TRUE(WaitForExit(p, 10000, &exitCode)) << DumpScreen(p);
    EXPECT_EQ(0, exitCode);
    EXPECT_TRUE(ScreenContains(p, c.hex)) << DumpScreen(p);
  }
}

TEST(PtyHarness, SplitsKeysAtSequenceBoundaries) {
  std::string keys =
      std::string("a") + std::string(KeyUp) + "\u2591" + std::string(KeyDelete) + "\x1bOH" + "\r";
  // Escape sequences and multi-byte characters stay in one piece. An escape followed by an
  // ordinary letter, as in the last check, is two keys.
  std::vector<std::string_view> expected = {"a", KeyUp, "\u2591", KeyDelete, "\x1bOH", "\r"};
  EXPECT_EQ(expected, SplitKeys(keys));
  EXPECT_EQ(std::vector<std::string_view>({"\x1b", "x"}), SplitKeys("\x1bx"));
}

TEST(PtyHarness, ExitCodesAndSignals) {
  // A death by signal is reported as 128 plus the signal number, 143 for SIGTERM, and a program
  // that cannot be started as 127. Only that last case may set startError.
  struct Case {
    std::vector<std::string> argv;
    int exitCode;
  } cases[] = {
      {{"/bin/true"}, 0},
      {Shell("exit 3"), 3},
      {Shell("kill -TERM $$"), 128 + SIGTERM},
      {{"/nonexistent/program"}, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    PtyProcess p = StartInPty(c.argv);
    int exitCode = -1;
    ASSERT_TRUE(WaitForExit(p, 10000, &exitCode)) << DumpScreen(p);
    EXPECT_EQ(c.exitCode, exitCode);
    EXPECT_EQ(c.exitCode == 127, !p.startError.empty()) << p.startError;
  }
}

TEST(PtyHarness, WaitsTimeOutWhileTheProgramRuns) {
  PtyProcess p = StartInPty(Shell("echo started; sleep 30"));
  EXPECT_TRUE(WaitForText(p, "started", 10000)) << DumpScreen(p);
  EXPECT_FALSE(WaitForText(p, "never shown", 200));
  EXPECT_FALSE(WaitForExit(p, 200));
  auto start = std::chrono::steady_clock::now();
  StopPty(p);
  // The script would sleep for 30 seconds, so finishing within 5 shows that StopPty kills it and
  // does not wait for it to end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(p.exited);
  EXPECT_EQ(SIGKILL, p.exitSignal);
}

TEST(PtyHarness, ScrollsOutputBelowTheLastRow) {
  // echo ends its lines with a bare line feed. The terminal driver adds the carriage return,
  // without which each line would start where the one before ended.
  PtyProcess p = StartInPty(Shell("i=1; while [ $i -le 30 ]; do echo line$i; i=$((i+1)); done"));
  ASSERT_TRUE(WaitForExit(p, 10000)) << DumpScreen(p);
  EXPECT_EQ("line7 ", TextAt(p, 1, 1, 6)) << DumpScreen(p);
  EXPECT_EQ("line30 ", TextAt(p, 1, 24, 7));
}

TEST(PtyHarness, FollowsCursorVisibilityWhileRunning) {
  // The read keeps the program alive with its cursor hidden, so that state can be checked before
  // Enter lets it show the cursor again.
  PtyProcess p = StartInPty(Shell("printf '\\033[?25lhidden'; read x; printf '\\033[?25h'"));
  ASSERT_TRUE(WaitForText(p, "hidden", 10000)) << DumpScreen(p);
  EXPECT_FALSE(p.screen.cursorVisible);
  SendKeys(p, KeyEnter);
  ASSERT_TRUE(WaitForExit(p, 10000)) << DumpScreen(p);
  EXPECT_TRUE(p.screen.cursorVisible);
}

TEST(PtyHarness, CountsBytesAndSeparateWrites) {
  // The pauses keep the three writes from being read as one chunk.
  PtyProcess p = StartInPty(Shell("printf a; sleep 0.2; printf bc; sleep 0.2; printf d"));
  ASSERT_TRUE(WaitForExit(p, 10000)) << DumpScreen(p);
  EXPECT_EQ("abcd", p.transcript);
  EXPECT_EQ(4, BytesReceived(p));
  // An assertion that stops the test, because the lines below index into the chunks.
  ASSERT_EQ(3, ChunksReceived(p));
  EXPECT_EQ(2, p.chunks[1].bytes);
  // The two pauses add up to 400 ms; 300 leaves room for uneven timing.
  EXPECT_GE(p.chunks[2].atMs - p.chunks[0].atMs, 300);
}

TEST(PtyHarness, QuietMeansNoOutputForAWhile) {
  PtyProcess p = StartInPty(Shell("printf first; sleep 0.6; printf second; sleep 30"));
  ASSERT_TRUE(WaitForText(p, "first", 10000)) << DumpScreen(p);
  // The 600 ms pause after "first" is long enough for 200 ms of quiet, and the wait must return
  // before "second" ends it.
  EXPECT_TRUE(WaitForQuiet(p, 200, 10000));
  EXPECT_FALSE(ScreenContains(p, "second")) << DumpScreen(p);
  EXPECT_TRUE(WaitForText(p, "second", 10000)) << DumpScreen(p);

  // A dot about every 50 ms never leaves 500 ms of silence, so the wait runs into its limit of
  // 1000 ms.
  PtyProcess busy = StartInPty(Shell("while :; do printf .; sleep 0.05; done"));
  EXPECT_FALSE(WaitForQuiet(busy, 500, 1000)) << DumpScreen(busy);
  EXPECT_GE(ChunksReceived(busy), 5);
}

// What the pseudo-terminal grid holds for a picture must match what tmux, a
// real terminal, holds for the same bytes. tmux's capture leaves out cells
// cleared in a background colour, so the picture colours written cells only
// (-N keeps written spaces at a row's end).
TEST(PtyHarness, AgreesWithTmux) {
  if (access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
  const std::string picture =
      "printf '\\033[2J\\033[H\\033[1;33;44m Title \\033[0m\\033[3;5H\\033[31mred\\033[32m green"
      "\\033[0m\\033[5;1H\\033[97;41mbright\\033[0m \\033[5mblink\\033[25m\\033[7;10H"
      "\\342\\224\\200\\342\\226\\221\\342\\226\\240 \\033[36;47mcyan\\033[0m"
      "\\033[9;78Hwrapped\\033[7m rev \\033[0m\\033[25;70HEND'";
  TempDir dir = MakeTempDir("tmux");
  ASSERT_FALSE(dir.path.empty());
  // The status line would take one of the 25 rows away from the picture.
  ASSERT_TRUE(WriteWholeFile(dir.path + "/tmux.conf", "set -g status off\n"));
  ChildSetup tmux;
  tmux.environment = {"LANG=C.UTF-8"};
  // With TMUX set, as it is when the tests run inside tmux, tmux refuses to start a nested
  // session.
  tmux.unsetEnvironment = {"TMUX"};
  // Each call names the same socket in the temporary directory, so the calls reach one server of
  // their own, apart from a tmux the user may be running.
  auto runTmux = [&](std::vector<std::string> args) {
    ProgramRun run;
    run.child = tmux;
    run.child.argv = {"tmux", "-S", dir.path + "/socket", "-f", dir.path + "/tmux.conf"};
    run.child.argv.insert(run.child.argv.end(), args.begin(), args.end());
    run.timeoutMs = 10000;
    return RunProgram(run);
  };
  ProgramResult started =
      runTmux({"new-session", "-d", "-x", "80", "-y", "25", "sh", "-c", picture + "; sleep 30"});
  ASSERT_TRUE(started.exited && started.exitCode == 0) << DescribeResult(started);
  std::string capture;
  // END is the last thing the picture draws, so a capture that contains it is complete. The waits
  // add up to 5 seconds at most, well within the 30 that the pane stays open.
  for (int attempt = 0; attempt < 100 && capture.find("END") == std::string::npos; ++attempt) {
    usleep(50000);
    capture = runTmux({"capture-pane", "-N", "-e", "-p"}).out;
  }
  // The server is stopped before its socket's directory is removed, and before the assertion, so
  // that a failed capture does not leave it running.
  runTmux({"kill-server"});
  RemoveTempDir(dir);
  ASSERT_NE(std::string::npos, capture.find("END")) << capture;

  // The capture is one line per row with its colours; as a terminal reads it,
  // each line break is a carriage return and line feed, with none after row 25.
  while (!capture.empty() && capture.back() == '\n') capture.pop_back();
  std::string asTyped;
  for (char c : capture) asTyped += c == '\n' ? std::string("\r\n") : std::string(1, c);
  TerminalScreen tmuxScreen = Fed(asTyped);

  PtyProcess p = StartInPty(Shell(picture));
  ASSERT_TRUE(WaitForExit(p, 10000)) << DumpScreen(p);
  for (int row = 1; row <= TerminalRows; ++row) {
    for (int column = 1; column <= TerminalColumns; ++column) {
      CellView ours = CellAt(p, column, row);
      CellView theirs = CellAt(tmuxScreen, column, row);
      if (ours.codePoint != theirs.codePoint || ours.attribute != theirs.attribute) {
        ADD_FAILURE() << "cell (" << column << ", " << row << ") differs\nharness:" << DumpScreen(p)
                      << "tmux:\n"
                      << DumpScreen(tmuxScreen);
        // One difference is enough, since the message already holds both screens in full.
        return;
      }
    }
  }
  // Columns 78 to 80 take "wra", so row 10 starts with "pped" and the reversed " rev " follows in
  // columns 5 to 9. Column 6 is its r, light grey and black swapped: 0 + 16 * 7 = 0x70.
  EXPECT_EQ("pped rev ", TextAt(p, 1, 10, 9)) << "the word at column 78 wrapped";
  EXPECT_EQ(0x70, CellAt(p, 6, 10).attribute) << "reverse video";
}

// ----- The child runner -------------------------------------------------------

TEST(ChildProcess, CapturesStreamsAndExitCode) {
  // cat ends when its standard input is closed, so the runner has to close the pipe after the last
  // byte for the script to reach its exit.
  ProgramResult result = RunProgram(Shell("cat; echo oops >&2; exit 4"), "typed\ninput");
  ASSERT_TRUE(result.started) << DescribeResult(result);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(4, result.exitCode);
  EXPECT_EQ("typed\ninput", result.out);
  EXPECT_EQ("oops\n", result.err);
  EXPECT_FALSE(result.timedOut);
}

TEST(ChildProcess, LargeStreamsBothWays) {
  // Three megabytes are more than a pipe holds. Writing all the input before reading any output
  // would leave both sides waiting for each other.
  std::string input(3 * 1024 * 1024, '\0');
  // The added i / 251 shifts the pattern as it goes on, so that a lost or repeated block does not
  // line up with its neighbours.
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7 + i / 251);
  ProgramResult result = RunProgram({"cat"}, input);
  EXPECT_EQ(0, result.exitCode) << DescribeResult(result).substr(0, 200);
  // Compared as a truth value, so that a failure does not print megabytes.
  EXPECT_TRUE(input == result.out) << "output differs, " << result.out.size() << " bytes";
}

TEST(ChildProcess, TimeoutKillsTheProgram) {
  auto start = std::chrono::steady_clock::now();
  // The background sleep inherits the output pipes and would hold them open for 30 seconds after
  // the shell is gone, so killing the shell alone and then waiting for the end of its output would
  // overrun the limit below.
  ProgramResult result = RunProgram(Shell("sleep 30 & sleep 30"), "", 300);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(result.timedOut);
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(SIGKILL, result.signal);
}

TEST(ChildProcess, MissingProgramIsNotStarted) {
  ProgramResult result = RunProgram({"/nonexistent/program"});
  EXPECT_FALSE(result.started);
  EXPECT_EQ(ENOENT, result.startError);
  EXPECT_EQ(std::string::npos, DescribeResult(result).find("exit code"));
}

TEST(ChildProcess, WorkingDirectoryAndEnvironment) {
  TempDir dir = MakeTempDir("cwd");
  ProgramRun run;
  run.child.argv = Shell("pwd; echo \"$ZERITH_A-${HOME:-unset}\"");
  run.child.workingDir = dir.path;
  run.child.environment = {"ZERITH_A=1"};
  run.child.unsetEnvironment = {"HOME"};
  ProgramResult result = RunProgram(run);
  EXPECT_EQ(dir.path + "\n1-unset\n", result.out) << DescribeResult(result);
  RemoveTempDir(dir);
}

TEST(ChildProcess, FileSizeLimit) {
  // A write past the limit raises SIGXFSZ, which ends the program by default. When the signal is
  // ignored, the write fails instead and dd reports the error and exits by itself.
  struct Case {
    bool ignoreSignal;
    int signal;
  } cases[] = {{false, SIGXFSZ}, {true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ignoreSignal);
    TempDir dir = MakeTempDir("fsize");
    ProgramRun run;
    // Ten blocks of 1000 bytes are asked for. Four fit below 4096, and the fifth is cut after 96
    // bytes, so the file ends exactly at the limit in both cases.
    run.child.argv = {"dd", "if=/dev/zero", "of=" + dir.path + "/big", "bs=1000", "count=10"};
    run.child.limits = {{LimitKind::FileSize, 4096}};
    run.child.ignoreFileSizeSignal = c.ignoreSignal;
    ProgramResult result = RunProgram(run);
    EXPECT_EQ(c.signal, result.signal) << DescribeResult(result);
    if (c.ignoreSignal) {
      EXPECT_NE(0, result.exitCode);
      EXPECT_NE(std::string::npos, result.err.find("File too large")) << result.err;
    }
    EXPECT_EQ(4096u, ReadWholeFile(dir.path + "/big").size());
    RemoveTempDir(dir);
  }
}

// ----- Temporary directories --------------------------------------------------

class TempDirFixture : public TempDirTest {};

TEST_F(TempDirFixture, WritesReadsAndListsFiles) {
  // The length is given because the string holds a zero byte, at which a plain literal would end.
  std::string binary("a\0b\xff\r\n", 6);
  ASSERT_TRUE(WriteWholeFile(PathOf("DIR/SUB/FILE.BIN"), binary));
  ASSERT_TRUE(WriteWholeFile(PathOf("top.txt"), "text"));
  ASSERT_TRUE(WriteWholeFile(PathOf("empty"), ""));
  EXPECT_EQ(binary, ReadWholeFile(PathOf("DIR/SUB/FILE.BIN")));
  // An empty file must succeed and clear the old contents, which tells it from a missing file,
  // where the call returns false.
  std::string bytes = "untouched";
  EXPECT_TRUE(ReadWholeFile(PathOf("empty"), &bytes));
  EXPECT_EQ("", bytes);
  EXPECT_FALSE(ReadWholeFile(PathOf("missing"), &bytes));
  // Directories are listed with a trailing slash, and upper-case names sort before lower-case
  // ones.
  std::vector<std::string> expected = {"DIR/", "DIR/SUB/", "DIR/SUB/FILE.BIN", "empty", "top.txt"};
  EXPECT_EQ(expected, ListTree(temp.path));
}

TEST(TempDir, RemovesEverythingEvenReadOnlyDirectories) {
  TempDir first = MakeTempDir("remove");
  TempDir second = MakeTempDir("remove");
  ASSERT_FALSE(first.path.empty());
  EXPECT_NE(first.path, second.path);
  // RemoveTempDir clears the path in the struct, so a copy is needed to check the disk afterwards.
  std::string kept = first.path;
  ASSERT_TRUE(WriteWholeFile(kept + "/locked/inner/file", "x"));
  // Without write permission on "locked" an ordinary user cannot delete "inner" from it, so the
  // removal has to restore the permission first.
  ASSERT_EQ(0, chmod((kept + "/locked").c_str(), 0500));
  RemoveTempDir(first);
  RemoveTempDir(second);
  EXPECT_TRUE(first.path.empty());
  EXPECT_NE(0, access(kept.c_str(), F_OK));
}

}  // namespace
