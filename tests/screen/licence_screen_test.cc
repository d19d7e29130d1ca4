/*
 * Checks how licence text is split into rows and how the screen shows them, scrolls and takes an
 * answer. The row tests walk a text with LicenceRowAt, where each row tells where the next one
 * starts. The screen tests put all keys into a pipe, let ShowLicenceScreen run to its answer and
 * then read characters and attributes back from screen memory; its result is true when the licence
 * is declined. Show uses up the pipe, so a test that shows the screen again must call TearDown and
 * SetUp first.
 */
#include "screen/licence_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/product_title.h"
#include "screen/screen_model.h"
#include "text/text_helpers.h"

namespace {

const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

std::vector<std::string> RowsOf(const std::string& text) {
  std::vector<std::string> rows;
  // The loop ends only because row.next lies beyond the start it was given; a row that did not
  // advance would repeat for ever.
  for (uint32_t start = 0; start < text.size();) {
    const LicenceRow row = LicenceRowAt(Bytes(text), static_cast<uint32_t>(text.size()), start);
    // The start of the next row can lie past start plus length, because the line feed or blank
    // that ended this row belongs to neither.
    rows.push_back(text.substr(row.start, row.length));
    start = row.next;
  }
  // The separate count must agree with the walk for each text tried here.
  EXPECT_EQ(rows.size(), CountLicenceRows(Bytes(text), static_cast<uint32_t>(text.size())));
  return rows;
}

TEST(LicenceRows, LinesEndAtLineFeedsAndLongOnesBreakAfterABlank) {
  // A row holds 78 characters. In the last case 40 letters, a blank and 40 more make 81, so the
  // break falls at the first blank, and the second row has room for " c" as well.
  const std::string w78(78, 'w');
  struct Case {
    std::string text;
    std::vector<std::string> rows;
  } cases[] = {
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"\n", {""}},
      {"a\n\nb\n\n", {"a", "", "b", ""}},
      {w78 + "\n" + w78, {w78, w78}},
      // A word too long for a row is cut where the row ends.
      {w78 + "xy", {w78, "xy"}},
      // The blank a row breaks at is not shown on either row.
      {w78 + " next", {w78, "next"}},
      {std::string(70, 'a') + " " + std::string(20, 'b'),
       {std::string(70, 'a'), std::string(20, 'b')}},
      {std::string(40, 'a') + " " + std::string(40, 'b') + " c",
       {std::string(40, 'a'), std::string(40, 'b') + " c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.rows, RowsOf(c.text));
  }
}

// Keys come through a pipe, as from a terminal; the end of input is Escape.
class LicenceScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    InitScreenModel();
    // The title's first letter is what the drawing test expects in the top left cell.
    AssignText(ProductTitle, TextOf("Lic"));
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    readFd_ = fds[0];
    writeFd_ = fds[1];
    StartKeyboard(readFd_);
    text_.clear();
    // Each line fits in one row, so row numbers and line numbers agree. With 12 rows in view, the
    // last possible first line is 40 - 12 + 1 = 29.
    for (int i = 1; i <= 40; ++i) text_ += "line " + std::to_string(i) + "\n";
  }
  void TearDown() override {
    // The keyboard is stopped before the descriptor it reads from is closed.
    StopKeyboard();
    close(readFd_);
    if (writeFd_ >= 0) close(writeFd_);
  }
  bool Show(const std::string& keys) {
    EXPECT_EQ(static_cast<ssize_t>(keys.size()), write(writeFd_, keys.data(), keys.size()));
    // With the write end closed, the reader meets the end of input after the last key, so the
    // screen also finishes when no key answers it.
    close(writeFd_);
    // Marks the end as closed, so that TearDown does not close it a second time.
    writeFd_ = -1;
    return ShowLicenceScreen(Bytes(text_), static_cast<uint32_t>(text_.size()));
  }
  static uint8_t Code(int column, int row) {
    return ScreenMemory[(row - 1) * ScreenRowBytes + (column - 1) * 2];
  }
  static uint8_t Attribute(int column, int row) {
    return ScreenMemory[(row - 1) * ScreenRowBytes + (column - 1) * 2 + 1];
  }
  static std::string Text(int column, int row, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(Code(column + i, row));
    return s;
  }

  std::string text_;

 private:
  int readFd_ = -1, writeFd_ = -1;
};

TEST_F(LicenceScreenTest, AnswersYesOnlyToYAndJAndNoToNAndEscape) {
  struct Case {
    std::string keys;
    bool declined;
  } cases[] = {
      {"y", false},
      {"Y", false},
      {"j", false},
      {"J", false},
      {"n", true},
      {"N", true},
      {"\x1b", true},
      // Enter, blanks and other letters are no answer; the end of input is.
      {"\r q1", true},
      {"\rx y", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The fixture is renewed by hand for each case. The first round discards the unused pipe that
    // the test framework's own SetUp made.
    TearDown();
    SetUp();
    EXPECT_EQ(c.declined, Show(c.keys));
  }
}

TEST_F(LicenceScreenTest, DrawsTheTextBetweenRulesAndTheQuestionInTheBox) {
  EXPECT_FALSE(Show("y"));
  struct Expected {
    int column, row, code, attribute;
  } cells[] = {
      {1, 1, 'L', 8},                                          // the title pattern in dark grey
      {1, 7, 196, 11},                                         // the rules in light cyan
      {80, 20, 196, 11}, {4, 7, '/', 15},                      // the label
      {6, 7, 'l', 9},    {2, 8, 'l', 7},                       // the text in light grey
      {1, 8, ' ', 7},    {80, 19, ' ', 7},  {16, 22, 218, 3},  // the box in cyan
      {77, 24, 217, 3},  {17, 23, 'D', 15},                    // the question in white
      {76, 23, ' ', 15}, {6, 20, 24, 9},                       // the keys, arrows up and down
  };
  for (const Expected& e : cells) {
    SCOPED_TRACE(testing::Message() << e.column << "," << e.row);
    EXPECT_EQ(e.code, Code(e.column, e.row));
    EXPECT_EQ(e.attribute, Attribute(e.column, e.row));
  }
  EXPECT_EQ("licence", Text(6, 7, 7));
  EXPECT_EQ("line 1 ", Text(2, 8, 7));
  EXPECT_EQ("line 12", Text(2, 19, 7));
  EXPECT_EQ("lines 1-12 of 40", Text(60, 20, 16));
  EXPECT_EQ("Do you accept the licence? [y/n] ", Text(17, 23, 33));
  // The question fills columns 17 to 49 with its closing blank, so the cursor waits in column 50,
  // which is 49 counted from 0.
  EXPECT_EQ(17 + 33 - 1, HardwareCursorColumn());
  EXPECT_EQ(23 - 1, HardwareCursorRow());
}

TEST_F(LicenceScreenTest, ScrollsByRowAndPageWithinTheText) {
  struct Case {
    std::string keys;
    int firstLine;
    std::string place;
  } cases[] = {
      {"\x1b[B\x1b[B", 3, "lines 3-14 of 40"},   {"\x1b[B\x1b[A\x1b[A", 1, "lines 1-12 of 40"},
      {"\x1b[6~", 13, "lines 13-24 of 40"},      {"\x1b[6~\x1b[6~\x1b[6~", 29, "lines 29-40 of 40"},
      {"\x1b[6~\x1b[5~", 1, "lines 1-12 of 40"}, {"\x1b[F", 29, "lines 29-40 of 40"},
      {"\x1b[F\x1b[B", 29, "lines 29-40 of 40"}, {"\x1b[F\x1b[H", 1, "lines 1-12 of 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TearDown();
    SetUp();
    // The added "y" ends the screen with an acceptance, so the view stays as the keys before it
    // left it.
    EXPECT_FALSE(Show(c.keys + "y"));
    EXPECT_EQ("line " + std::to_string(c.firstLine) + " ",
              Text(2, 8, 6 + (c.firstLine > 9 ? 2 : 1)));
    // The place text ends in column 75 whatever its length: 16 characters start in column 60, 17
    // in column 59.
    EXPECT_EQ(c.place, Text(80 - 4 - static_cast<int>(c.place.size()), 20,
                            static_cast<int>(c.place.size())));
  }
}

}  // namespace
