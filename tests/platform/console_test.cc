/*
 * Drives the console's writing, scrolling, clearing and cursor calls and reads the results
 * straight from screen memory and the hardware cursor. The fixture fills each row with its own
 * letter, so a cell shows whether it was moved, overwritten or left alone. Three ways of counting
 * meet here: SetWindow and SetCursor take 1-based screen positions, MoveCursor takes 1-based
 * positions inside the window, and the hardware cursor and the fixture's helpers count from 0 on
 * the screen. Window, cursor and CurrentAttribute are shared state, so a test sets those it
 * depends on.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/video.h"
#include "text/short_text.h"

namespace {

// The screen filled with a pattern, so any cell the console touches shows.
class ConsoleTest : public testing::Test {
 protected:
  // Row 0 is filled with 'a', row 1 with 'b' and so on, in attribute 0x12. The cursor is placed
  // before ConsoleStart, which takes its attribute from the cell under it.
  void SetUp() override {
    for (int row = 0; row < ScreenRows; ++row) {
      for (int column = 0; column < ScreenColumns; ++column) {
        uint8_t* cell = Cell(column, row);
        cell[0] = static_cast<uint8_t>('a' + row);
        cell[1] = 0x12;
      }
    }
    SetCursor(1, 1);
    ConsoleStart();
  }
  // Puts the full screen back, so a narrow window does not carry over into the next test.
  void TearDown() override { SetWindow(1, 1, ScreenColumns, ScreenRows); }

  static uint8_t* Cell(int column, int row) {
    // A cell is two bytes, the character and then its attribute.
    return ScreenMemory + row * ScreenRowBytes + column * 2;
  }
  // Characters of a screen row from column to column + length - 1 (0-based).
  static std::string Chars(int column, int row, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(Cell(column + i, row)[0]);
    return s;
  }
  // 0-based corners, as the console keeps them.
  static void Window(int left, int top, int right, int bottom) {
    // The cursor goes to the window's top left corner along with the new window, so a test that
    // writes at once starts inside it.
    SetWindow(static_cast<uint8_t>(left + 1), static_cast<uint8_t>(top + 1),
              static_cast<uint8_t>(right + 1), static_cast<uint8_t>(bottom + 1));
    SetCursor(static_cast<uint8_t>(left + 1), static_cast<uint8_t>(top + 1));
  }
};

// Cell(3, 4) and SetCursor(4, 5) are the same place. Bit 7 of the attribute is blink, and dropping
// it turns 0x9E into 0x1E.
TEST_F(ConsoleTest, StartTakesTheAttributeUnderTheCursorWithoutBlink) {
  Cell(3, 4)[1] = 0x9E;
  SetCursor(4, 5);
  ConsoleStart();
  EXPECT_EQ(0x1E, CurrentAttribute);
}

TEST_F(ConsoleTest, WritesWrapAtTheWindowsRightEdge) {
  Window(10, 2, 14, 5);
  CurrentAttribute = 0x4F;
  ConsoleWrite(TextOf("abcdefg"));
  // The window is five columns wide: "abcde" fills columns 10 to 14 and "fg" goes on to the next
  // row. The letters at both ends of the strings are columns 9 and 15, outside the window.
  EXPECT_EQ("cabcdec", Chars(9, 2, 7));
  EXPECT_EQ("dfgdddd", Chars(9, 3, 7));
  EXPECT_EQ(0x4F, Cell(14, 2)[1]);
  EXPECT_EQ(0x12, Cell(15, 2)[1]);
  EXPECT_EQ(12, HardwareCursorColumn());
  EXPECT_EQ(3, HardwareCursorRow());
}

TEST_F(ConsoleTest, FillingTheLastCellWrapsAtOnce) {
  Window(10, 2, 14, 5);
  MoveCursor(1, 4);
  ConsoleWrite(TextOf("vwxyz"));
  // The window scrolled: the written line is now one up and the bottom line
  // is blank.
  EXPECT_EQ("vwxyz", Chars(10, 4, 5));
  EXPECT_EQ("     ", Chars(10, 5, 5));
  EXPECT_EQ(10, HardwareCursorColumn());
  EXPECT_EQ(5, HardwareCursorRow());
}

TEST_F(ConsoleTest, NewLineAtTheBottomScrollsOnlyTheWindow) {
  Window(10, 2, 14, 5);
  CurrentAttribute = 0x70;
  MoveCursor(3, 4);
  ConsoleNewLine();
  EXPECT_EQ(5, HardwareCursorRow());
  EXPECT_EQ(10, HardwareCursorColumn());
  // Rows 3 to 5 moved up into 2 to 4; row 5 is blank in CurrentAttribute.
  EXPECT_EQ("cdddddc", Chars(9, 2, 7));
  EXPECT_EQ("efffffe", Chars(9, 4, 7));
  EXPECT_EQ("f     f", Chars(9, 5, 7));
  EXPECT_EQ(0x70, Cell(10, 5)[1]);
  EXPECT_EQ(0x12, Cell(9, 5)[1]);
  EXPECT_EQ(0x12, Cell(15, 5)[1]);
  EXPECT_EQ("b", Chars(10, 1, 1));
  EXPECT_EQ("g", Chars(10, 6, 1));
}

TEST_F(ConsoleTest, ClearWindowBlanksOnlyTheWindowAndHomesTheCursor) {
  Window(10, 2, 14, 5);
  SetCursor(13, 5);
  CurrentAttribute = 0x1F;
  ClearWindow();
  // Rows 1 and 6 lie just outside the window and must keep their letters, as must columns 9 and 15
  // of the rows between.
  for (int row = 1; row <= 6; ++row) {
    SCOPED_TRACE(row);
    std::string expected = row >= 2 && row <= 5 ? "     " : std::string(5, 'a' + row);
    EXPECT_EQ(expected, Chars(10, row, 5));
    EXPECT_EQ(static_cast<char>('a' + row), Chars(9, row, 1)[0]);
    EXPECT_EQ(static_cast<char>('a' + row), Chars(15, row, 1)[0]);
  }
  EXPECT_EQ(0x1F, Cell(14, 5)[1]);
  EXPECT_EQ(10, HardwareCursorColumn());
  EXPECT_EQ(2, HardwareCursorRow());
}

TEST_F(ConsoleTest, ClearToLineEndStopsAtTheWindowsRightEdge) {
  Window(10, 2, 14, 5);
  MoveCursor(3, 2);
  ClearToLineEnd();
  // Clearing starts at the cursor's own cell, column 12, and ends with column 14; the last 'd' is
  // column 15. The cursor does not move.
  EXPECT_EQ("dd   d", Chars(10, 3, 6));
  EXPECT_EQ(12, HardwareCursorColumn());
  EXPECT_EQ(3, HardwareCursorRow());
}

TEST_F(ConsoleTest, InsertLineMovesTheLinesBelowDownWithinTheWindow) {
  Window(10, 2, 14, 5);
  CurrentAttribute = 0x07;
  // This is screen column 11, row 3. The line goes in at the cursor's row, and the cursor keeps
  // its column.
  MoveCursor(2, 2);
  InsertLine();
  EXPECT_EQ("c", Chars(10, 2, 1));
  EXPECT_EQ("     ", Chars(10, 3, 5));
  EXPECT_EQ("ddddd", Chars(10, 4, 5));
  EXPECT_EQ("eeeee", Chars(10, 5, 5));  // row 5's line dropped off
  EXPECT_EQ("g", Chars(10, 6, 1));
  EXPECT_EQ("e", Chars(9, 4, 1));  // outside the window: not moved
  EXPECT_EQ(11, HardwareCursorColumn());
  EXPECT_EQ(3, HardwareCursorRow());
}

TEST_F(ConsoleTest, InsertLineOnTheBottomRowOnlyClearsIt) {
  SetCursor(1, 25);
  InsertLine();
  EXPECT_EQ(std::string(80, ' '), Chars(0, 24, 80));
  EXPECT_EQ(std::string(80, 'x'), Chars(0, 23, 80));
}

// Row 23's 'x' ends up in row 24, and the 'y' that was there drops off.
TEST_F(ConsoleTest, InsertLineAtTheTopSlidesTheWholeScreenDown) {
  SetCursor(1, 1);
  InsertLine();
  EXPECT_EQ(std::string(80, ' '), Chars(0, 0, 80));
  EXPECT_EQ(std::string(80, 'a'), Chars(0, 1, 80));
  EXPECT_EQ(std::string(80, 'x'), Chars(0, 24, 80));
}

TEST_F(ConsoleTest, MoveCursorIgnoresPositionsOutsideTheWindow) {
  // The window has 66 columns and 8 rows, so (66, 8) is its last cell: 13 + 65 = 78 and 10 + 7 =
  // 17.
  Window(13, 10, 78, 17);
  const struct {
    uint8_t column, row;
    int screenColumn, screenRow;
  } cases[] = {
      {1, 1, 13, 10}, {66, 8, 78, 17}, {67, 8, 78, 17}, {66, 9, 78, 17},
      {0, 3, 78, 17}, {50, 0, 78, 17}, {50, 3, 62, 12},
  };
  // The order of the cases matters: a refused move is expected to leave the cursor where the last
  // accepted one put it, here 78, 17.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.column) << "," << int(c.row));
    MoveCursor(c.column, c.row);
    EXPECT_EQ(c.screenColumn, HardwareCursorColumn());
    EXPECT_EQ(c.screenRow, HardwareCursorRow());
  }
  // CursorRow counts from 1 inside the window, so screen row 12 reads as 3.
  EXPECT_EQ(3, CursorRow());
}

TEST_F(ConsoleTest, NumbersHaveNoPaddingAndALeadingMinus) {
  const struct {
    int32_t n;
    const char* text;
  } cases[] = {{0, "0"},
               {42, "42"},
               {-7, "-7"},
               {2147483647, "2147483647"},
               {-2147483647 - 1, "-2147483648"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SetCursor(1, 8);
    ConsoleWriteNumber(c.n);
    std::string expected = c.text;
    EXPECT_EQ(expected, Chars(0, 7, static_cast<int>(expected.size())));
    // The cursor stands right after the last digit, which also rules out trailing padding.
    EXPECT_EQ(expected.size(), HardwareCursorColumn());
  }
}

TEST_F(ConsoleTest, ControlCharactersActAsOnTheDosConsole) {
  Window(10, 2, 14, 5);
  // Backspace only steps back, so X replaces b; the return lets Y replace a. The line feed keeps
  // the column, which puts Z at column 11 of the next row, and the bell leaves no character.
  ConsoleWrite(TextOf("ab\bX\rY\nZ\a"));
  EXPECT_EQ("YXccc", Chars(10, 2, 5));
  EXPECT_EQ("dZddd", Chars(10, 3, 5));
  EXPECT_EQ(12, HardwareCursorColumn());
  EXPECT_EQ(3, HardwareCursorRow());
}

}  // namespace
