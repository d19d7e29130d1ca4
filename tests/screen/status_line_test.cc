/*
 * Checks the progress bar that ShowProgress draws and the way FitTail fits a path into a given
 * width. The bar tests mark the whole screen, put the cursor in a window and read the rows back
 * through Render, which turns each cell into one symbol so that a row compares as a string.
 * ShowProgress takes its row from the cursor and does not clear what an earlier call drew, so
 * cases that need a clean row run SetUp again.
 */
#include "screen/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "screen/screen_model.h"

namespace {

constexpr uint8_t MarkChar = 'x';
// Differs from the attributes 112, 7 and 15 that Render looks for, so a marked cell cannot be
// taken for a drawn one.
constexpr uint8_t MarkAttribute = 0x1E;

uint8_t* Cell(int column, int row) {
  return ScreenMemory + (row - 1) * ScreenRowBytes + (column - 1) * 2;
}

// Every cell of the row as one character: '#' a bar cell, '|' the half cell,
// '.' a cell nothing wrote over, the character itself in the percentage's
// white, '?' anything else.
std::string Render(int row, int from, int to) {
  std::string out;
  for (int column = from; column <= to; ++column) {
    const uint8_t c = Cell(column, row)[0];
    const uint8_t a = Cell(column, row)[1];
    // Attribute 112 is background 7 with foreground 0, so a blank in it shows as a solid block.
    if (c == ' ' && a == 112) {
      out += '#';
    } else if (c == 221 && a == 7) {
      out += '|';
    } else if (c == MarkChar && a == MarkAttribute) {
      out += '.';
    } else if (a == 15) {
      out += static_cast<char>(c);
    } else {
      out += '?';
    }
  }
  return out;
}

class ShowProgressTest : public testing::Test {
 protected:
  void SetUp() override {
    InitScreenModel();
    for (int i = 0; i < ScreenBytes; i += 2) {
      ScreenMemory[i] = MarkChar;
      ScreenMemory[i + 1] = MarkAttribute;
    }
    SetWindow(14, 11, 79, 18);
    SetCursor(30, 15);  // window row 5: the bar goes on screen row 15
  }
};

TEST_F(ShowProgressTest, DrawsBarHalfCellAndPercentage) {
  // Columns 53 to 80 of row 15.
  struct Case {
    uint8_t percent;
    const char* expected;
  } const cases[] = {
      {0, "......................0%...."},  {3, "......................3%...."},
      {4, ".|....................4%...."},  {9, "#.|...................9%...."},
      {13, "##....................13%..."}, {54, "##########.|..........54%..."},
      {99, "###################.|.99%..."}, {100, "####################..100%.."},
  };
  // In these cases each full 5 percent gives one bar cell from column 53, and a remainder of 4
  // adds the half cell, one cell further on. 54 gives 10 bar cells, a gap and the half cell; 13
  // leaves 3 over and shows none. The percentage starts in column 75.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.percent));
    SetUp();
    ShowProgress(c.percent);
    EXPECT_EQ(c.expected, Render(15, 53, 80));
    EXPECT_EQ(std::string(80, '.'), Render(14, 1, 80));
    EXPECT_EQ(std::string(80, '.'), Render(16, 1, 80));
  }
}

TEST_F(ShowProgressTest, GrowsOverTheLastBarAndKeepsAnEarlierHalfCell) {
  // 99 draws 19 bar cells and puts the half cell in column 73. 100 fills columns 53 to 72, so that
  // half cell remains.
  ShowProgress(99);
  ShowProgress(100);
  EXPECT_EQ("####################|.100%..", Render(15, 53, 80));
}

TEST_F(ShowProgressTest, ValuesAbove100RunTheBarOnUnderTheText) {
  struct Case {
    uint8_t percent;
    const char* row15;  // columns 53 to 80
    const char* row16;  // columns 1 to 24
  } const cases[] = {
      {104, "####################.|100%..", "........................"},
      {140, "######################100%##", "........................"},
      {149, "######################100%##", "#.|....................."},
      {255, "######################100%##", "#######################."},
  };
  // The number stays at 100 while the bar goes on. 140 gives 28 cells, which end in column 80 with
  // four of them under the text; 149 gives 29, so one falls in row 16; 255 gives 51, so 23 do.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.percent));
    SetUp();
    ShowProgress(c.percent);
    EXPECT_EQ(c.row15, Render(15, 53, 80));
    EXPECT_EQ(c.row16, Render(16, 1, 24));
  }
}

TEST_F(ShowProgressTest, FollowsTheConsoleCursorAndLeavesItThere) {
  SetCursor(20, 11);
  ShowProgress(100);
  EXPECT_EQ("####################..100%..", Render(11, 53, 80));
  // CursorRow counts from the window's top, so screen row 11 is 1 and screen row 18 is 8.
  EXPECT_EQ(1, CursorRow());
  SetCursor(20, 18);
  ShowProgress(50);
  EXPECT_EQ("##########............50%..", Render(18, 53, 79));
  EXPECT_EQ(8, CursorRow());
}

TEST(FitTail, KeepsTheEndAndPadsToTheWidth) {
  const std::string forty = "C:\\INSTALL\\PROGRAM\\DATA\\LEVELS\\MAP01.DAT";
  ASSERT_EQ(40u, forty.size());
  struct Case {
    std::string text;
    int16_t width;
    std::string expected;
  } const cases[] = {
      {"C:\\GAME\\A", 29, "C:\\GAME\\A" + std::string(20, ' ')},
      {forty, 29, forty.substr(11)},
      {forty.substr(11), 29, forty.substr(11)},
      {"", 29, std::string(29, ' ')},
      {"ABC", 1, "C"},
      {"ABC", 0, ""},
      {"ABC", -5, ""},
      // "@X" begins a colour code that takes no column, so four more stay.
      {"C:\\DIR\\@X12.TXT", 29, "C:\\DIR\\@X12.TXT" + std::string(18, ' ')},
  };
  // The path of 40 loses its first 11 characters to fit in 29, while one of 9 gets 20 blanks. In
  // the colour code case 15 characters take 11 columns, so 18 blanks fill up the 29. A width of
  // zero or less gives an empty text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.width));
    const ShortText fitted = FitTail(TextOf(c.text.c_str()), c.width);
    EXPECT_EQ(c.expected, std::string(fitted.chars, fitted.chars + fitted.length));
  }
}

TEST(FitTail, AColourCodeInTheTailMakesItLonger) {
  const std::string path = "C:\\A_LONG_DESTINATION\\SUB\\@X_FILE.EXT";
  const ShortText fitted = FitTail(TextOf(path.c_str()), 29);
  // The last 29 characters are kept, but the four of the colour code take no column, so four more
  // are added behind them.
  EXPECT_EQ(33, fitted.length);
  EXPECT_EQ(path.substr(path.size() - 29), std::string(fitted.chars, fitted.chars + 29));
}

}  // namespace
