/*
 * Checks the basic screen operations against raw screen memory: writes at a position, cursor and
 * window, copying and filling of bytes, waiting, and reading of keys. The fixture first gives all
 * cells one known character and attribute, so a test can tell which cells were written and which
 * were spared. Positions count from 1, but the hardware cursor is reported from 0. Window and
 * keyboard are shared state, so the tests that change them set them back at the end.
 */
#include "screen/screen_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "text/short_text.h"

namespace {

// Every cell 'z' in attribute 0x3B (light cyan on cyan), so a write shows
// exactly where it landed and what it left alone.
class ScreenModelTest : public testing::Test {
 protected:
  void SetUp() override {
    InitScreenModel();
    // Even offsets hold characters and odd ones attributes, so the loop goes in steps of two.
    for (int i = 0; i < ScreenBytes; i += 2) {
      ScreenMemory[i] = 'z';
      ScreenMemory[i + 1] = 0x3B;
    }
  }
  static const uint8_t* Cell(int column, int row) {
    return ScreenMemory + (row - 1) * ScreenRowBytes + (column - 1) * 2;
  }
  static char Char(int column, int row) { return static_cast<char>(Cell(column, row)[0]); }
  static int Attribute(int column, int row) { return Cell(column, row)[1]; }
};

TEST_F(ScreenModelTest, ModelIsThePlatformsScreenMemoryOnPageZero) {
  EXPECT_EQ(0, ActivePage);
  EXPECT_EQ(0, PageBase);
}

TEST_F(ScreenModelTest, AttributeIsForegroundPlusSixteenTimesBackgroundModulo256) {
  // Foreground 15 on background 8 gives 15 + 128 = 143. The two cases with a value above 15 are
  // out of range on purpose: 259 keeps only its low byte, 3, and a background of 16 gives 256,
  // which becomes 0.
  const struct {
    uint16_t foreground, background;
    int attribute;
  } cases[] = {{14, 1, 30},   {15, 8, 143},    {0, 7, 112}, {7, 0, 7},
               {15, 15, 255}, {256 + 3, 0, 3}, {0, 16, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.foreground << "," << c.background);
    WriteAt(5, 5, c.foreground, c.background, TextOf("A"));
    EXPECT_EQ(c.attribute, Attribute(5, 5));
  }
}

TEST_F(ScreenModelTest, WriteAtRunsOnIntoTheNextRow) {
  // Columns 79 and 80 take the first two letters; the third goes to column 1 of row 2 with the
  // same attribute.
  WriteAt(79, 1, 14, 1, TextOf("abc"));
  EXPECT_EQ('a', Char(79, 1));
  EXPECT_EQ('b', Char(80, 1));
  EXPECT_EQ('c', Char(1, 2));
  EXPECT_EQ(30, Attribute(1, 2));
  EXPECT_EQ('z', Char(2, 2));
  EXPECT_EQ(0x3B, Attribute(78, 1));
}

TEST_F(ScreenModelTest, CellsPastTheLastCellAreDropped) {
  // Gives the cursor a known place and a visible shape, which the checks at the end rely on.
  SetCursor(1, 1);
  SetCursorShape(7, 6);
  // Five characters more than the last row holds. They must vanish without scrolling, so row 24 is
  // checked as well.
  std::string text(85, 'q');
  WriteAt(1, 25, 7, 0, TextOf(text.c_str()));
  for (int column = 1; column <= 80; ++column) ASSERT_EQ('q', Char(column, 25)) << column;
  EXPECT_EQ('z', Char(80, 24));
  WriteAt(80, 25, 7, 0, TextOf("LM"));
  EXPECT_EQ('L', Char(80, 25));
  // Only "abc" fits in columns 78 to 80; the other five letters are dropped.
  WriteCharsAt(78, 25, TextOf("abcdefgh"));
  EXPECT_EQ('c', Char(80, 25));
  // The cursor state beside the text memory is untouched.
  EXPECT_EQ(0, HardwareCursorColumn());
  EXPECT_EQ(0, HardwareCursorRow());
  EXPECT_FALSE(HardwareCursorHidden());
}

TEST_F(ScreenModelTest, EmptyTextWritesNothing) {
  // Colours 0 and 0 differ from the fixture's attribute, so even a single written cell would show.
  WriteAt(10, 10, 0, 0, ShortText{});
  WriteCharsAt(10, 10, ShortText{});
  EXPECT_EQ('z', Char(10, 10));
  EXPECT_EQ(0x3B, Attribute(10, 10));
}

TEST_F(ScreenModelTest, WriteCharsAtKeepsTheColours) {
  WriteAt(3, 7, 11, 0, TextOf("....."));
  WriteCharsAt(4, 7, TextOf("XYZ"));
  EXPECT_EQ(".XYZ.", std::string({Char(3, 7), Char(4, 7), Char(5, 7), Char(6, 7), Char(7, 7)}));
  for (int column = 3; column <= 7; ++column) EXPECT_EQ(11, Attribute(column, 7));
  // The second letter runs over into row 8 and takes on the attribute already there.
  WriteCharsAt(80, 7, TextOf("pq"));
  EXPECT_EQ('q', Char(1, 8));
  EXPECT_EQ(0x3B, Attribute(1, 8));
}

TEST_F(ScreenModelTest, CursorIsOneBasedAndItsShapeCanHideIt) {
  SetCursor(14, 11);
  EXPECT_EQ(13, HardwareCursorColumn());
  EXPECT_EQ(10, HardwareCursorRow());
  SetCursorShape(0, 32);
  EXPECT_TRUE(HardwareCursorHidden());
  SetCursorShape(7, 6);
  EXPECT_FALSE(HardwareCursorHidden());
}

TEST_F(ScreenModelTest, SetWindowKeepsTheCursorAndBoundsTheConsole) {
  SetCursor(3, 3);
  // The cursor stands outside the new window and must stay where it is, so it has to be moved
  // inside before the console writes.
  SetWindow(14, 11, 79, 18);
  EXPECT_EQ(2, HardwareCursorColumn());
  EXPECT_EQ(2, HardwareCursorRow());
  SetCursor(14, 11);
  CurrentAttribute = 7;
  // The window is 66 columns wide, so each line of 70 wraps and takes two rows. Sixteen of them
  // overfill the eight rows and force scrolling inside the window.
  std::string line(70, 'w');
  for (int i = 0; i < 16; ++i) {
    ConsoleWrite(TextOf(line.c_str()));
    ConsoleNewLine();
  }
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ('z', Char(13, row));
    EXPECT_EQ('z', Char(80, row));
    if (row < 11 || row > 18) {
      EXPECT_EQ('z', Char(40, row));
    }
  }
  // The last line feed leaves row 18 blank. Row 17 holds the four characters that wrapped from the
  // last line.
  EXPECT_EQ('w', Char(14, 17));
  EXPECT_EQ(' ', Char(14, 18));
  SetWindow(1, 1, 80, 25);
}

TEST_F(ScreenModelTest, CopyBytesMovesUnitsThenBytesAndStopsAtTheCount) {
  uint8_t source[16], target[16];
  for (int i = 0; i < 16; ++i) {
    source[i] = static_cast<uint8_t>(i + 1);
    target[i] = 0xEE;
  }
  // 7 and 11 are no multiples of 4, so they leave a remainder if bytes are moved in larger units.
  // The bytes before and after the target range act as guards.
  for (uint16_t count : {0, 1, 4, 7, 11}) {
    SCOPED_TRACE(count);
    std::fill(std::begin(target), std::end(target), 0xEE);
    CopyBytes(source + 1, target + 1, count);  // unaligned on purpose
    EXPECT_EQ(0xEE, target[0]);
    // The copy starts at source[1], which holds 2, so byte i must be i + 2.
    for (int i = 0; i < count; ++i) EXPECT_EQ(i + 2, target[1 + i]);
    EXPECT_EQ(0xEE, target[1 + count]);
  }
}

TEST_F(ScreenModelTest, FillBytesStoresTheValueAndStopsAtTheCount) {
  uint8_t target[12];
  for (uint16_t count : {0, 1, 2, 5, 8}) {
    SCOPED_TRACE(count);
    std::fill(std::begin(target), std::end(target), 0xEE);
    FillBytes(target + 1, count, 0xB0);
    EXPECT_EQ(0xEE, target[0]);
    for (int i = 0; i < count; ++i) EXPECT_EQ(0xB0, target[1 + i]);
    EXPECT_EQ(0xEE, target[1 + count]);
  }
}

TEST_F(ScreenModelTest, CopyBytesSavesAndRestoresTheScreen) {
  WriteAt(1, 1, 4, 2, TextOf("saved"));
  CopyBytes(ScreenMemory, SpareScreen, ScreenBytes);
  WriteAt(1, 1, 0, 0, TextOf("XXXXX"));
  CopyBytes(SpareScreen, ScreenMemory, ScreenBytes);
  EXPECT_EQ('s', Char(1, 1));
  // Foreground 4 on background 2 is 4 + 32 = 36, so the colours came back along with the
  // characters.
  EXPECT_EQ(36, Attribute(5, 1));
}

TEST_F(ScreenModelTest, WaitMsPausesAndKeepsItsTotal) {
  uint32_t before = TotalWaitedMs();
  uint64_t start = MonotonicMicroseconds();
  WaitMs(0);
  EXPECT_EQ(before, TotalWaitedMs());
  WaitMs(70);
  // Only a lower limit is checked, since the system may let a pause last longer.
  EXPECT_LE(70000u, MonotonicMicroseconds() - start);
  EXPECT_EQ(before + 70, TotalWaitedMs());
}

TEST_F(ScreenModelTest, ReadKeyRawGivesExtendedKeysInTwoCalls) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  StartKeyboard(fds[0]);
  const std::string keys = "\x1b[C\r\x1b[H\x1b[4~\x1b[3~\x1b\x7f";
  ASSERT_EQ(static_cast<ssize_t>(keys.size()), write(fds[1], keys.data(), keys.size()));
  close(fds[1]);
  // An extended key gives 0 and then its scan code: Right 77, Home 71, End 79, Delete 83. The lone
  // ESC gives 27, the byte 0x7F gives 8, and the final 27 stands for the end of input.
  const int expected[] = {0, 77, 13, 0, 71, 0, 79, 0, 83, 27, 8, 27};
  for (int code : expected) EXPECT_EQ(code, ReadKeyRaw());
  // Takes the keyboard off the pipe before its descriptor is closed.
  StartKeyboard(-1);
  close(fds[0]);
}

}  // namespace
