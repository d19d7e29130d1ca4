/*
 * Compares the finished destination screen cell by cell with a second drawing made from a plain
 * layout description. For each title the test dirties screen memory and the current attribute,
 * runs ShowDestinationScreen, then builds the expected screen and looks for the first cell that
 * differs. The expected screen is painted in layers, so the order of the Put and Overlay calls
 * matters: a later one wins. The attribute left behind, the cursor and the total time waited are
 * checked too.
 */
#include "screen/destination_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/video.h"
#include "screen/product_title.h"
#include "screen/screen_model.h"

namespace {

constexpr int Columns = 80;
constexpr int Rows = 25;

struct Cell {
  uint8_t c;
  uint8_t attribute;
};

// Builds the screen the destination screen should leave, from its layout
// description, one layer over the other.
class ExpectedScreen {
 public:
  // A cell that no layer writes is expected to be a blank in attribute 15, so a leftover in it
  // counts as a difference.
  ExpectedScreen() : cells_(Columns * Rows, Cell{' ', 15}) {}

  // Writes that run past column 80 go on in the next row, as on the screen.
  void Put(int column, int row, const std::string& text, uint8_t attribute) {
    // Columns and rows count from 1: column 1, row 1 is index 0, and column 80, row 25 is index
    // 1999.
    int index = (row - 1) * Columns + column - 1;
    for (char c : text) {
      if (index >= Columns * Rows) return;
      cells_[index++] = {static_cast<uint8_t>(c), attribute};
    }
  }
  // As Put, but blanks leave what is below them.
  void Overlay(int column, int row, const std::string& text, uint8_t attribute) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != ' ') Put(column + static_cast<int>(i), row, text.substr(i, 1), attribute);
    }
  }
  const Cell& At(int column, int row) const { return cells_[(row - 1) * Columns + column - 1]; }

 private:
  std::vector<Cell> cells_;
};

std::string Repeat(char c, int n) {
  return std::string(n, c);
}

// A title of n characters with no two rotations alike.
std::string TitleOf(size_t n) {
  // The letter depends on the length so far, so the first one added, at length 8, is 'i'.
  std::string title = "Product ";
  while (title.size() < n) title += static_cast<char>('a' + title.size() % 26);
  return title.substr(0, n);
}

// The first cell that differs, or success.
testing::AssertionResult ScreenMatches(const ExpectedScreen& expected) {
  for (int row = 1; row <= Rows; ++row) {
    for (int column = 1; column <= Columns; ++column) {
      const Cell& want = expected.At(column, row);
      const uint8_t* got = ScreenMemory + (row - 1) * 160 + (column - 1) * 2;
      if (want.c != got[0] || want.attribute != got[1]) {
        // The bytes are widened to int so that the message shows them as numbers, not as raw
        // characters.
        return testing::AssertionFailure()
               << "column " << column << ", row " << row << ": expected character " << int{want.c}
               << " attribute " << int{want.attribute} << ", got " << int{got[0]} << " attribute "
               << int{got[1]};
      }
    }
  }
  return testing::AssertionSuccess();
}

ExpectedScreen ExpectedDestinationScreen(const std::string& title) {
  ExpectedScreen screen;
  std::string line;
  while (line.size() < 79) line += title + "  ";
  for (int row = 1; row <= Rows; ++row) {
    // Each row starts two characters further into the line. Row 25 starts at 48, which is still
    // inside the shortest line of 79.
    const size_t shift = (2 * (row - 1)) % line.size();
    const std::string rotated = line.substr(shift) + line.substr(0, shift);
    // A line of 79 characters fills only columns 1 to 79, so column 80 keeps the blank in
    // attribute 15 from the constructor.
    screen.Put(1, row, rotated.substr(0, 80), 8);
  }
  screen.Overlay(29, 1, "Orvane", 9);
  screen.Overlay(36, 1, "Tessik", 10);
  screen.Overlay(43, 1, "Softworks", 12);
  screen.Put(28, 2, Repeat('\xDF', 25), 11);
  screen.Overlay(32, 3, "Product Installer", 14);
  screen.Overlay(3, 5, "Please Visit:", 15);
  screen.Overlay(18, 5, "http://www.orvane-tessik.example", 13);
  screen.Overlay(51, 5, "for updates and product news", 15);
  screen.Put(14, 10, Repeat('\xC4', 66), 11);
  // Put is needed here, since Overlay would skip the blanks and leave the title pattern showing
  // between the two rules.
  for (int row = 11; row <= 18; ++row) screen.Put(14, row, Repeat(' ', 66), 7);
  screen.Put(14, 19, Repeat('\xC4', 66), 11);
  // The pieces of row 22 adjoin without a gap: 16 to 18, 19 to 20, 21 to 36, 37 to 38 and 39 to
  // 77. The box so ends at column 77, as in the two rows below.
  screen.Put(16, 22, "\xDA\xC4\xC4", 3);
  screen.Put(19, 22, "/ ", 15);
  screen.Put(21, 22, "where to extract", 9);
  screen.Put(37, 22, " \\", 15);
  screen.Put(39, 22, Repeat('\xC4', 38) + "\xBF", 3);
  screen.Put(16, 23, "\xB3" + Repeat(' ', 60) + "\xB3", 3);
  screen.Put(16, 24, "\xC0" + Repeat('\xC4', 60) + "\xD9", 3);
  return screen;
}

class DestinationScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    ConsoleStart();
    InitScreenModel();
  }
};

TEST_F(DestinationScreenTest, FinalScreenMatchesLayout) {
  // Lines of 80, 80, 156 and 79 characters.
  const std::string titles[] = {"", "Ab", TitleOf(76), TitleOf(77)};
  for (const std::string& title : titles) {
    SCOPED_TRACE("title of " + std::to_string(title.size()) + " characters");
    ProductTitle = TextOf(title.c_str());
    // Leftovers that clearing must remove, and an attribute it must replace.
    for (int i = 0; i < ScreenBytes; ++i) ScreenMemory[i] = static_cast<uint8_t>(i * 7 + 1);
    CurrentAttribute = 0x4E;

    // The total runs on from title to title, so only the difference belongs to this call.
    const auto waitedBefore = TotalWaitedMs();
    ShowDestinationScreen();
    EXPECT_EQ(945u, TotalWaitedMs() - waitedBefore);

    EXPECT_TRUE(ScreenMatches(ExpectedDestinationScreen(title)));
    EXPECT_EQ(15, CurrentAttribute);
    EXPECT_FALSE(HardwareCursorHidden());
    EXPECT_EQ(0, HardwareCursorColumn());
    EXPECT_EQ(0, HardwareCursorRow());
  }
}

}  // namespace
