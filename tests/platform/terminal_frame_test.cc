/*
 * Checks the bytes made for a terminal from screen memory, mostly by feeding them to an emulator
 * and comparing its cells with that memory. Render carries the emulator and the record of the
 * shown frame from one call to the next, so a second frame can be tested as a difference from the
 * first. Where the exact bytes matter, the tests compare the strings themselves. The later tests
 * cover what surrounds a picture: the black area, the message for a small terminal and the
 * sequence that ends a run.
 */
#include "platform/terminal_frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/terminal_emulator.h"

namespace {

std::string Sgr(uint8_t attribute) {
  // The buffer gets no terminator that is relied on: the returned length sets the size of the
  // string, and the call fills the buffer before the string copies it.
  char out[SgrMax];
  return std::string(out, AttributeSgr(attribute, out));
}

TEST(AttributeSgr, PcColourOrderBecomesAnsiOrder) {
  // PC: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey.
  const char* foreground[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                "90", "94", "92", "96", "91", "95", "93", "97"};
  const char* background[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      SCOPED_TRACE(testing::Message() << "fg " << fg << " bg " << bg);
      // Foreground in bits 0 to 3, background in bits 4 to 6. With fg 14 and bg 1 this is 0x1E,
      // which must become 93;44.
      uint8_t attribute = static_cast<uint8_t>(fg + 16 * bg);
      EXPECT_EQ(std::string("\x1b[0;") + foreground[fg] + ";" + background[bg] + "m",
                Sgr(attribute));
      // Bit 7 is blink: it adds a 5 after the 0 and leaves both colours as they were.
      EXPECT_EQ(std::string("\x1b[0;5;") + foreground[fg] + ";" + background[bg] + "m",
                Sgr(attribute | 0x80));
    }
  }
}

TEST(AttributeSgr, LongestFormFitsItsBound) {
  // Blink with two colours of two digits each makes 12 bytes. The check is for equality, so a
  // bound that is merely large enough fails too.
  EXPECT_EQ(static_cast<size_t>(SgrMax), Sgr(0xFF).size());
}

// A screen whose every cell differs from its neighbours in glyph and colour.
void FillBusyScreen(uint8_t* memory) {
  // Both factors are odd, so the 2000 cells go through every byte value, code 0 included: cell 73
  // gets 7 * 73 + 1 = 512, which is 0 in a byte.
  for (int i = 0; i < ScreenRows * ScreenColumns; ++i) {
    memory[2 * i] = static_cast<uint8_t>(i * 7 + 1);
    memory[2 * i + 1] = static_cast<uint8_t>(i * 13);
  }
}

// State that must stay together between frames: shown is what RenderFrame believes the terminal
// holds, screen is what the emulator really holds. sent has the latest frame only.
struct RenderedScreen {
  TerminalScreen screen;
  ShownFrame shown;
  std::string sent;
};

void Render(const uint8_t* memory, FrameCursor cursor, TerminalSize size, RenderedScreen& r) {
  static char out[FrameBytesMax];
  int n = RenderFrame(memory, cursor, size, r.shown, out);
  // A failure here returns from Render alone; the calling test goes on.
  ASSERT_GE(FrameBytesMax, n);
  r.sent.assign(out, n);
  FeedTerminal(r.screen, r.sent);
}

void ExpectScreenShows(const uint8_t* memory, const TerminalScreen& screen) {
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      int offset = (row - 1) * ScreenRowBytes + (column - 1) * 2;
      CellView cell = CellAt(screen, column, row);
      // Code 0 is drawn as a blank, so a space is what comes back for it.
      int code = memory[offset] == 0 ? ' ' : memory[offset];
      ASSERT_EQ(code, cell.code) << "column " << column << " row " << row;
      ASSERT_EQ(memory[offset + 1], cell.attribute) << "column " << column << " row " << row;
    }
  }
}

TEST(RenderFrame, FirstFrameDrawsEveryCellWithItsGlyphAndColours) {
  static uint8_t memory[ScreenBytes];
  FillBusyScreen(memory);
  RenderedScreen r;
  FeedTerminal(r.screen, "stale text from before");
  // The cursor is given as column, row and hidden, counted from 0; the emulator counts from 1,
  // hence 6 and 4 below.
  Render(memory, {5, 3, false}, TerminalSize{}, r);
  ExpectScreenShows(memory, r.screen);
  EXPECT_EQ(6, r.screen.cursorColumn);
  EXPECT_EQ(4, r.screen.cursorRow);
  EXPECT_TRUE(r.screen.cursorVisible);
  EXPECT_FALSE(r.screen.alternateScreenUsed);
}

TEST(RenderFrame, LaterFramesSendOnlyTheChanges) {
  static uint8_t memory[ScreenBytes];
  FillBusyScreen(memory);
  RenderedScreen r;
  Render(memory, {0, 0, false}, TerminalSize{}, r);
  Render(memory, {0, 0, false}, TerminalSize{}, r);
  EXPECT_EQ("", r.sent);

  // Two neighbouring cells in one colour: one move, one colour change.
  uint8_t* cell = memory + 10 * ScreenRowBytes + 20 * 2;
  cell[0] = 'A';
  cell[1] = 0x1E;
  cell[2] = 'B';
  cell[3] = 0x1E;
  Render(memory, {0, 0, false}, TerminalSize{}, r);
  // Memory row 10 and column 20 become 11;21, and 0x1E becomes 93;44. The cursor is hidden while
  // cells are drawn, then put back and shown.
  EXPECT_EQ("\x1b[?25l\x1b[11;21H\x1b[0;93;44mAB\x1b[1;1H\x1b[?25h", r.sent);
  ExpectScreenShows(memory, r.screen);

  // The cursor alone moves: no cell is sent.
  Render(memory, {79, 24, false}, TerminalSize{}, r);
  EXPECT_EQ("\x1b[25;80H", r.sent);
}

TEST(RenderFrame, HiddenCursorStaysHidden) {
  static uint8_t memory[ScreenBytes];
  FillBusyScreen(memory);
  RenderedScreen r;
  Render(memory, {3, 3, true}, TerminalSize{}, r);
  EXPECT_FALSE(r.screen.cursorVisible);
  // A changed cell makes the next frame draw something, the case in which a visible cursor would
  // be switched on again at the end.
  memory[0] = 'Z';
  Render(memory, {3, 3, true}, TerminalSize{}, r);
  EXPECT_EQ(std::string::npos, r.sent.find("\x1b[?25h"));
  EXPECT_FALSE(r.screen.cursorVisible);
  Render(memory, {3, 3, false}, TerminalSize{}, r);
  EXPECT_TRUE(r.screen.cursorVisible);
}

TEST(RenderFrame, SmallTerminalGetsWhatFits) {
  static uint8_t memory[ScreenBytes];
  FillBusyScreen(memory);
  RenderedScreen r;
  // TerminalSize takes rows first, FrameCursor the column first. The emulator is not resized, so a
  // cell sent outside the 10 rows of 40 would show up below.
  Render(memory, {70, 20, false}, TerminalSize{10, 40}, r);
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      int offset = (row - 1) * ScreenRowBytes + (column - 1) * 2;
      CellView cell = CellAt(r.screen, column, row);
      SCOPED_TRACE(testing::Message() << "column " << column << " row " << row);
      if (row <= 10 && column <= 40) {
        ASSERT_EQ(memory[offset] == 0 ? ' ' : memory[offset], cell.code);
      } else {
        ASSERT_EQ(' ', cell.code);
      }
    }
  }
  // The cursor lies outside the terminal: not shown.
  EXPECT_FALSE(r.screen.cursorVisible);
}

TEST(RenderFrame, InvalidatedFrameRedrawsEverything) {
  static uint8_t memory[ScreenBytes];
  FillBusyScreen(memory);
  RenderedScreen r;
  Render(memory, {0, 0, false}, TerminalSize{}, r);
  size_t firstFrame = r.sent.size();
  // The fresh emulator stands for a terminal that lost its picture; without the cleared flag,
  // unchanged memory would send nothing and leave it blank.
  r.shown.valid = false;
  r.screen = TerminalScreen{};
  Render(memory, {0, 0, false}, TerminalSize{}, r);
  EXPECT_EQ(firstFrame, r.sent.size());
  ExpectScreenShows(memory, r.screen);
}

TEST(RenderFrame, WorstCaseFrameFitsTheBuffer) {
  // Every other cell changes to a three-byte glyph in a new colour, so each
  // needs its own move and colour.
  static uint8_t memory[ScreenBytes];
  FillBusyScreen(memory);
  RenderedScreen r;
  Render(memory, {0, 0, false}, TerminalSize{}, r);
  for (int i = 0; i < ScreenRows * ScreenColumns; i += 2) {
    memory[2 * i] = 219;
    // Blink gives the longest colour form, and successive changed cells differ in colour: i = 6
    // gives 0x8E, i = 8 gives 0x88. The unchanged cell between them forces the move.
    memory[2 * i + 1] = static_cast<uint8_t>(0x80 | (i & 0x7F) | 0x08);
  }
  Render(memory, {0, 0, false}, TerminalSize{}, r);
  EXPECT_LT(r.sent.size(), static_cast<size_t>(FrameBytesMax));
  ExpectScreenShows(memory, r.screen);
}

TEST(RenderFrame, LineDrawingOnlyAroundBoxesAndNeverLeftOn) {
  static uint8_t memory[ScreenBytes];
  for (int i = 0; i < ScreenBytes; i += 2) {
    memory[i] = ' ';
    memory[i + 1] = 7;
  }
  // The blank after \xbf also ends that hex escape, which would otherwise take in the letters a
  // and b.
  const char row[] = "\xda\xc4 \xc4\xbf ab\xb3";
  for (int i = 0; row[i] != '\0'; ++i) memory[2 * i] = static_cast<uint8_t>(row[i]);
  RenderedScreen r;
  r.shown.charset = TerminalCharset::Ascii;
  Render(memory, {0, 1, false}, TerminalSize{}, r);
  // A blank between two pieces does not switch; letters do; the frame ends
  // in the ordinary set.
  EXPECT_NE(std::string::npos, r.sent.find("\x1b(0lq qk \x1b(Bab\x1b(0x"))
      << testing::PrintToString(r.sent);
  // The last switch to the ordinary set must come after the last switch to line drawing.
  EXPECT_GT(r.sent.rfind("\x1b(B"), r.sent.rfind("\x1b(0"));
  EXPECT_FALSE(r.screen.lineDrawing);
  ExpectScreenShows(memory, r.screen);
}

TEST(RenderBlackout, EveryCellOutsideThePictureIsWrittenBlack) {
  struct Case {
    TerminalSize size;
    bool aroundPicture;
    int capacity;
  } cases[] = {
      {{43, 132}, true, FrameBytesMax}, {{43, 132}, true, 200},  {{25, 80}, true, FrameBytesMax},
      {{20, 60}, false, FrameBytesMax}, {{60, 160}, false, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.size.columns << "x" << c.size.rows << " capacity " << c.capacity);
    TerminalScreen screen;
    ResizeTerminal(screen, c.size.columns, c.size.rows);
    // A light theme on a terminal that erases in its own colours.
    SetTerminalTheme(screen, LightGrey, false);
    FeedTerminal(screen, "stale");
    ShownFrame shown;
    // Set beforehand so that the check after the loop proves the blackout cleared it: the next
    // frame has to draw the picture anew.
    shown.valid = true;
    static char out[FrameBytesMax];
    int row = 0, writes = 0;
    do {
      // row carries the progress: a small capacity fills up early, and the next call goes on from
      // the row left here. The limit on writes ends the loop should row stop advancing.
      int n = RenderBlackout(c.size, c.aroundPicture, &row, shown, out, c.capacity);
      ASSERT_LE(n, c.capacity);
      FeedTerminal(screen, std::string(out, n));
      ++writes;
    } while (row < c.size.rows && writes < 1000);
    EXPECT_EQ(c.size.rows, row);
    EXPECT_FALSE(shown.valid);
    EXPECT_FALSE(screen.cursorVisible);
    for (int y = 1; y <= c.size.rows; ++y) {
      for (int x = 1; x <= c.size.columns; ++x) {
        if (c.aroundPicture && x <= ScreenColumns && y <= ScreenRows) continue;
        CellView cell = CellAt(screen, x, y);
        ASSERT_EQ(' ', cell.code) << x << "," << y;
        ASSERT_EQ(0x07, cell.attribute) << x << "," << y;
      }
    }
  }
}

// The three lines are centred by rows: 20 rows leave 17, so 8 stay above and the first line is on
// row 9. With 2 rows the last line is dropped, and with 20 columns each line is cut at 20
// characters.
TEST(RenderTooSmallMessage, CentredAndCutToTheTerminal) {
  struct Case {
    TerminalSize size;
    int row;  // of the first line
    const char* first;
    const char* last;  // "" when it does not fit
  } cases[] = {
      {{20, 60}, 9, "This terminal is 60x20.", "Make it larger, or press Escape to quit."},
      {{25, 79}, 12, "This terminal is 79x25.", "Make it larger, or press Escape to quit."},
      {{3, 100}, 1, "This terminal is 100x3.", "Make it larger, or press Escape to quit."},
      {{2, 80}, 1, "This terminal is 80x2.", ""},
      {{10, 20}, 4, "This terminal is 20x", "Make it larger, or p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    TerminalScreen screen;
    ResizeTerminal(screen, c.size.columns, c.size.rows);
    ShownFrame shown;
    char out[TooSmallMessageMax];
    FeedTerminal(screen, std::string(out, RenderTooSmallMessage(c.size, shown, out)));
    int column = 0, row = 0;
    ASSERT_TRUE(FindOnScreen(screen, c.first, &column, &row)) << DumpScreen(screen);
    EXPECT_EQ(c.row, row);
    int width = static_cast<int>(std::string(c.first).size());
    // An odd remainder cannot be split evenly: 23 characters in 60 columns leave 18 and 19, so a
    // difference of one is allowed.
    EXPECT_LE(std::abs((column - 1) - (c.size.columns - column + 1 - width)), 1) << "centred";
    if (*c.last != '\0') {
      EXPECT_TRUE(FindOnScreen(screen, c.last, nullptr, &row));
      EXPECT_EQ(c.row + 2, row);
      EXPECT_EQ(row, TooSmallMessageBottom(c.size));
    }
    EXPECT_EQ(0x07, CellAt(screen, column, c.row).attribute);
  }
}

// The marks pile up on rows 3, 7, 9 and 25 without a new blank() between them, so each expected
// value depends on the ones set before.
TEST(TextRows, LastRowWithAGlyphOrABackground) {
  static uint8_t memory[ScreenBytes];
  auto blank = [] {
    for (int i = 0; i < ScreenBytes; i += 2) {
      memory[i] = ' ';
      memory[i + 1] = 0x0F;  // any foreground: a blank shows nothing
    }
  };
  auto at = [](int column, int row) {
    return memory + (row - 1) * ScreenRowBytes + (column - 1) * 2;
  };
  blank();
  EXPECT_EQ(0, TextRows(memory, {25, 80}));
  at(1, 3)[0] = 'x';
  EXPECT_EQ(3, TextRows(memory, {25, 80}));
  at(80, 7)[1] = 0x10;  // a blank on blue
  EXPECT_EQ(7, TextRows(memory, {25, 80}));
  at(5, 9)[0] = 0;  // code 0 and 255 are blanks too
  at(6, 9)[0] = 255;
  at(7, 9)[1] = 0x8F;  // as is a blinking blank
  EXPECT_EQ(7, TextRows(memory, {25, 80}));
  at(1, 25)[0] = 176;
  EXPECT_EQ(25, TextRows(memory, {25, 80}));
  EXPECT_EQ(7, TextRows(memory, {24, 80})) << "only the rows the terminal has";
  // Row 7 is marked only in column 80, which 79 columns leave out, so row 3 is the last that
  // counts.
  EXPECT_EQ(3, TextRows(memory, {10, 79})) << "and the columns";
}

TEST(RenderStopSequence, PromptComesOnTheRowAfterTheLastTextRow) {
  struct Case {
    int textRows;
    TerminalSize size;
    const char* move;
  } cases[] = {
      // The closing screen's three lines: the prompt on row 4, nothing scrolls.
      {3, {25, 80}, "\x1b[4;1H"},
      {3, {24, 80}, "\x1b[4;1H"},
      {25, {26, 80}, "\x1b[26;1H"},
      {25, {43, 132}, "\x1b[26;1H"},
      {0, {25, 80}, "\x1b[1;1H"},
      // A picture down to the terminal's last row: a line end scrolls it.
      {25, {25, 80}, "\x1b[25;1H\r\n"},
      {24, {24, 80}, "\x1b[24;1H\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.textRows << " rows of text on " << c.size.columns << "x" << c.size.rows);
    char out[StopSequenceMax];
    // Below the text there is a free row when textRows is less than the terminal's rows: 3 of 25
    // gives row 4. Otherwise the move goes to the last row and CR LF makes the room.
    EXPECT_EQ(std::string("\x1b[0m\x1b(B") + c.move + "\x1b[?25h",
              std::string(out, RenderStopSequence(c.textRows, c.size, out)));
  }
  // Five-digit rows with a full picture take the longest path, the one with the line end. The
  // spare byte gives a result one over the bound room to be reported.
  char out[StopSequenceMax + 1];
  EXPECT_GE(StopSequenceMax, RenderStopSequence(65535, {65535, 65535}, out));
}

}  // namespace
