// The terminal emulator against byte sequences with known results.
#include "terminal_emulator.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace {

// Starts from a default screen, so each call is independent of what was fed before.
TerminalScreen Fed(const std::string& bytes) {
  TerminalScreen screen;
  FeedTerminal(screen, bytes);
  return screen;
}

// Every cell 'x', light grey on black, cursor at the top left.
TerminalScreen FullOfX() {
  std::string bytes;
  for (int row = 1; row <= TerminalRows; ++row) {
    // Filling 80 columns leaves a wrap pending. The next positioning sequence cancels it, so the
    // full last row does not scroll the screen.
    bytes += "\x1b[" + std::to_string(row) + ";1H" + std::string(TerminalColumns, 'x');
  }
  return Fed(bytes + "\x1b[H");
}

TEST(TerminalEmulator, PositionedColouredText) {
  // 33 is ANSI 3, PC 6, and bold makes it 14; 44 is ANSI 4, PC 1. The attribute is therefore 14 +
  // 16 = 30, or 0x1e.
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
  // The text starts at column 6, so four untouched blanks come before the three glyphs.
  EXPECT_EQ("    ABC", TextAt(screen, 6, 5, 7));
}

TEST(TerminalEmulator, AnsiColoursBecomePcColours) {
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int ansi = 0; ansi < 8; ++ansi) {
    SCOPED_TRACE(ansi);
    EXPECT_EQ(expected[ansi], PcColourOfAnsi(ansi));
    // The first glyph tests the normal foreground and background together, the second the bright
    // foreground from 90 to 97.
    TerminalScreen screen =
        Fed("\x1b[" + std::to_string(30 + ansi) + ";" + std::to_string(40 + ansi) + "mN\x1b[" +
            std::to_string(90 + ansi) + "mB");
    EXPECT_EQ(expected[ansi], CellAt(screen, 1, 1).fg);
    EXPECT_EQ(expected[ansi], CellAt(screen, 1, 1).bg);
    EXPECT_EQ(expected[ansi] + 8, CellAt(screen, 2, 1).fg);
  }
}

TEST(TerminalEmulator, GraphicRenditions) {
  // Cases differ in order as well as content: bold before or after the colour must agree, and 22,
  // 25, 27, 39 and 49 must each undo just their own setting. 94 is bright already, so bold adds
  // nothing to it.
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
    // The rendition goes before a single glyph, so the cell at the top left shows the pen it left.
    // An empty string makes the sequence CSI m, which resets.
    CellView cell = CellAt(Fed(std::string("\x1b[") + c.sgr + "mX"), 1, 1);
    EXPECT_EQ(c.fg, cell.fg);
    EXPECT_EQ(c.bg, cell.bg);
    EXPECT_EQ(c.blink, cell.blink);
  }
}

TEST(TerminalEmulator, CursorMovement) {
  struct Case {
    // ESC 7 and ESC 8 are split into separate literals because a hex escape would take the
    // following digit as part of itself. In the last case b fills column 80, so the cursor stays
    // there with the wrap pending.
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
    // PrintToString writes the control bytes as escapes, so a failure message cannot disturb the
    // terminal that shows it.
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    TerminalScreen screen = Fed(c.bytes);
    EXPECT_EQ(c.column, screen.cursorColumn);
    EXPECT_EQ(c.row, screen.cursorRow);
  }
}

TEST(TerminalEmulator, ErasesWithTheCurrentBackground) {
  // Probes: (39,12) (40,12) (41,12) (1,11) (80,13) after an erase at (40,12).
  struct Case {
    const char* erase;
    // One character per probe, in the order of the array below. For CSI 1 J, "__x_x" means that
    // columns 39 and 40 and the row above are erased, while column 41 and the row below stay.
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
    // The background changes only after the screen is full, so an erased cell differs from a kept
    // one in colour as well as in glyph: 44 is PC colour 1, the kept cells have 0.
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
  // Exactly 80 glyphs fill the last row, which leaves the wrap pending and row 1 still in place.
  TerminalScreen screen = Fed("\x1b[1;1Htop\x1b[24;1Hrow24\x1b[25;1H" + std::string(80, '='));
  EXPECT_EQ("top", TextAt(screen, 1, 1, 3));
  EXPECT_EQ(std::string(80, '='), RowText(screen, 25));
  EXPECT_EQ(80, screen.cursorColumn);
  // This glyph carries out the wrap: the screen scrolls by one, so row 24 is found on row 23 and
  // the glyph starts row 25.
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
    // Each row gets its own letter, A to Y for 25 rows, so column 1 alone shows where a row went.
    // The cast appends a character instead of adding an int.
    rows += "\x1b[" + std::to_string(row) + ";1H" + static_cast<char>('A' + row - 1);
  }
  struct Case {
    const char* bytes;
    // A space marks a blanked row. In the first case the feed on row 10 scrolls rows 5 to 10 only:
    // E disappears, F to J move up, and K onwards keep their places.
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
    // Taking the first byte of the UTF-8 text works because column 1 holds only ASCII here.
    for (int row = 1; row <= TerminalRows; ++row) column1 += RowText(screen, row)[0];
    EXPECT_EQ(c.column1, column1);
  }
}

TEST(TerminalEmulator, InsertAndDeleteCharacters) {
  // The cursor stands on c: deleting two pulls "ef" left, and inserting two pushes "cdef" right.
  EXPECT_EQ("abef  ", TextAt(Fed("abcdef\x1b[3G\x1b[2P"), 1, 1, 6));
  EXPECT_EQ("ab  cdef", TextAt(Fed("abcdef\x1b[3G\x1b[2@"), 1, 1, 8));
}

TEST(TerminalEmulator, Utf8GlyphsMapBackToCp437) {
  struct Case {
    const char* utf8;
    // -1 stands for a glyph that CP437 lacks, here the euro sign.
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
  // The glyphs run on without line breaks and wrap after 80, so code n is expected at column 1 + n
  // % 80, row 1 + n / 80: code 80 starts row 2.
  for (int code = 0; code < 256; ++code)
    bytes += Utf8Of(Cp437ToUnicode(static_cast<uint8_t>(code)));
  TerminalScreen screen = Fed(bytes);
  // Code 0 is left out because it reads back as a space, which is checked separately below.
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(code, CellAt(screen, 1 + code % 80, 1 + code / 80).code);
  }
  EXPECT_EQ(' ', CellAt(screen, 1, 1).code) << "code 0 shows as a blank";
  std::string row1 = RowCp437(screen, 1);
  EXPECT_EQ(std::string("\x20\x01\x02\x03", 4), row1.substr(0, 4));
}

TEST(TerminalEmulator, Utf8SplitAcrossReadsAndMalformed) {
  TerminalScreen screen;
  // The three bytes of U+2500 arrive in separate calls, so the half-decoded character has to
  // survive in the screen between them.
  FeedTerminal(screen, "\xe2");
  FeedTerminal(screen, "\x94");
  FeedTerminal(screen, "\x80!");
  EXPECT_EQ(196, CellAt(screen, 1, 1).code);
  EXPECT_EQ('!', CellAt(screen, 2, 1).code);

  // E2 lacks its continuation bytes and FF can never start a character, so each gives one U+FFFD
  // and one count, while the letters after them survive. The literal is split so that A and B are
  // not read as hex digits.
  TerminalScreen broken =
      Fed("\xe2"
          "A\xff"
          "B");
  EXPECT_EQ(U'\uFFFD', CellAt(broken, 1, 1).codePoint);
  EXPECT_EQ('A', CellAt(broken, 2, 1).code);
  EXPECT_EQ(U'\uFFFD', CellAt(broken, 3, 1).codePoint);
  EXPECT_EQ('B', CellAt(broken, 4, 1).code);
  EXPECT_EQ(2, broken.invalidBytes);
  EXPECT_EQ(0, screen.invalidBytes);
}

TEST(TerminalEmulator, LineDrawingSetAndBack) {
  // The same letter is tested in both sets: q is a horizontal line while line drawing is on and a
  // plain q after ESC ( B. The space lies below 0x5F and is not translated.
  TerminalScreen screen = Fed("\x1b(0lqwk tuxa~\x1b(Bq x");
  const int expected[] = {218, 196, 194, 191, ' ', 195, 180, 179, 177, 250, 'q', ' ', 'x'};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(expected[i], CellAt(screen, 1 + i, 1).code) << i;
  EXPECT_FALSE(screen.lineDrawing);
  // Letters below 0x5F and digits are the same in both sets.
  EXPECT_EQ("AZ09 ", TextAt(Fed("\x1b(0AZ09"), 1, 1, 5));
}

TEST(TerminalEmulator, Latin1BytesAreTheirOwnCharacters) {
  TerminalScreen screen;
  // Set before anything is fed, as the encoding is consulted for each byte in the ground state.
  screen.encoding = TerminalEncoding::Latin1;
  FeedTerminal(screen,
               "\xe9\xa0\xb0\xc7"
               "A\x85!");
  // 0x85 takes no cell, so the '!' follows the A directly in column 6.
  const int expected[] = {130, 255, 248, 128, 'A', '!'};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(expected[i], CellAt(screen, 1 + i, 1).code) << i;
  EXPECT_EQ(1, screen.invalidBytes) << "0x85 is a C1 control, not a character";
  // UTF-8 read as Latin-1 shows as two characters.
  FeedTerminal(screen, "\r\n\xe2\x94\x80");
  EXPECT_EQ(U'\u00e2', CellAt(screen, 1, 2).codePoint);
}

TEST(TerminalEmulator, ResizeKeepsTheCellsWithinBothSizes) {
  // The text covers columns 75 to 80 and row 25, all outside the 60 x 20 screen that follows.
  TerminalScreen screen = Fed("\x1b[1;75Habcdef\x1b[25;1Hlast");
  ResizeTerminal(screen, 60, 20);
  EXPECT_EQ(60, screen.columns);
  EXPECT_EQ(20, screen.rows);
  EXPECT_EQ(std::string(60, ' '), RowText(screen, 1));
  EXPECT_EQ(20, screen.cursorRow) << "the cursor stays inside";
  // The far corner of the smaller screen shows that positioning follows the new limits; the glyph
  // must then survive the enlargement.
  FeedTerminal(screen, "\x1b[20;60HZ");
  EXPECT_EQ('Z', CellAt(screen, 60, 20).code);
  ResizeTerminal(screen, 132, 43);
  EXPECT_EQ('Z', CellAt(screen, 60, 20).code);
  EXPECT_EQ(' ', CellAt(screen, 75, 1).code) << "cut off by the smaller size";
  FeedTerminal(screen, "\x1b[43;132HQ");
  EXPECT_EQ('Q', CellAt(screen, 132, 43).code);
  // Blanks and Q take one byte each in UTF-8, so the byte count equals the number of columns.
  EXPECT_EQ(132u, RowText(screen, 43).size());
}

TEST(TerminalEmulator, ThemeBackgroundWithAndWithoutBackColourErase) {
  for (bool bce : {true, false}) {
    SCOPED_TRACE(bce);
    TerminalScreen screen;
    SetTerminalTheme(screen, 7, bce);
    EXPECT_EQ(7, CellAt(screen, 80, 25).bg);
    // The pen is black when the screen is erased: with back-colour erase the blanks turn black,
    // without it they keep the theme's 7. Erasing leaves the cursor at the top left, so A, B and C
    // fill columns 1 to 3.
    FeedTerminal(screen, "\x1b[0;37;40m\x1b[2JA\x1b[0mB\x1b[49mC");
    EXPECT_EQ(bce ? 0 : 7, CellAt(screen, 40, 12).bg);
    EXPECT_EQ(0, CellAt(screen, 1, 1).bg) << "written in black";
    EXPECT_EQ(7, CellAt(screen, 2, 1).bg) << "SGR 0 is the theme's colours";
    EXPECT_EQ(7, CellAt(screen, 3, 1).bg);
  }
}

TEST(TerminalEmulator, SequencesWithoutGlyphsLeaveNoTrace) {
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
    // A and B enclose the sequence, so a byte that leaked out as a glyph or a moved cursor would
    // separate them. The last sequence has 18 parameters, more than MaxParams.
    TerminalScreen screen = Fed(std::string("A") + sequence + "B");
    EXPECT_EQ("AB ", TextAt(screen, 1, 1, 3));
    EXPECT_FALSE(screen.alternateScreenUsed);
  }
}

TEST(TerminalEmulator, CursorVisibilityAndAlternateScreen) {
  TerminalScreen screen = Fed("main\x1b[?25l");
  EXPECT_FALSE(screen.cursorVisible);
  EXPECT_FALSE(screen.alternateScreenUsed);
  // The cursor is saved at column 5, just after "main"; leaving the alternate screen must bring it
  // back there although the text below moves it to row 10.
  FeedTerminal(screen, "\x1b[?1049h");
  EXPECT_TRUE(screen.alternateScreenUsed);
  EXPECT_EQ("    ", TextAt(screen, 1, 1, 4)) << "the alternate screen starts blank";
  FeedTerminal(screen, "\x1b[10;10Halt\x1b[?1049l\x1b[?25h");
  EXPECT_EQ("main", TextAt(screen, 1, 1, 4));
  EXPECT_FALSE(ScreenContains(screen, "alt"));
  EXPECT_EQ(5, screen.cursorColumn) << "1049 restores the cursor";
  EXPECT_TRUE(screen.cursorVisible);
  EXPECT_TRUE(screen.alternateScreenUsed) << "the record stays after leaving";
}

TEST(TerminalEmulator, FindsTextAsUtf8OrCp437) {
  // The three box glyphs take columns 12 to 14 and the space 15, so the words begin at 16,
  // although each box glyph is three bytes long.
  TerminalScreen screen = Fed("\x1b[7;12H\u2554\u2550\u2557 where to extract");
  int column = 0, row = 0;
  ASSERT_TRUE(FindOnScreen(screen, "where to extract", &column, &row));
  EXPECT_EQ(16, column) << "columns count glyphs, not UTF-8 bytes";
  EXPECT_EQ(7, row);
  EXPECT_TRUE(ScreenContains(screen, "\u2554\u2550\u2557"));
  // C9 CD BB are the CP437 codes of the same three glyphs, so the screen is searched in both
  // forms.
  EXPECT_TRUE(ScreenContains(screen, "\xc9\xcd\xbb"));
  EXPECT_FALSE(ScreenContains(screen, "where to extracted"));
}

TEST(TerminalEmulator, DumpShowsRowsAttributesAndCursor) {
  // The two glyphs land in columns 3 and 4, which is where the colour digits e and 1 and the two
  // stars must stand.
  std::string dump = DumpScreen(Fed("\x1b[2;3H\x1b[5;1;33;44mAB\x1b[0m\x1b[?25l"));
  EXPECT_NE(std::string::npos, dump.find("02 |  AB   ")) << dump;
  EXPECT_NE(std::string::npos, dump.find("fg |77ee777")) << dump;
  EXPECT_NE(std::string::npos, dump.find("bg |0011000")) << dump;
  EXPECT_NE(std::string::npos, dump.find("bl |  **  ")) << dump;
  // Yellow on blue is confined to row 2; an unbroken run of sevens would mean that a plain row had
  // been given a colour line.
  EXPECT_EQ(std::string::npos, dump.find("fg |7777777")) << "plain rows have no attribute lines";
  EXPECT_NE(std::string::npos, dump.find("cursor at column 5, row 2, hidden")) << dump;
}

}  // namespace
