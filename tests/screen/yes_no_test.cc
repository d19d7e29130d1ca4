/*
 * Checks AskYesNo against the in-memory screen while key bytes arrive through a pipe: which answer
 * a key gives, how much input is taken, and that the screen afterwards is byte for byte what it
 * was. SetUp draws a pattern and keeps a snapshot; a test then opens the keyboard, writes its keys
 * and asks the question. AskYesNo returns true when the question is declined, so the expectations
 * read the opposite way from its name.
 */
#include "screen/yes_no.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/screen_model.h"
#include "text/text_helpers.h"

namespace {

const char Question[] = "Directory does not exist! create it? [Y/n] ";
// The array's size counts the terminating NUL; without it the question has 43 characters.
constexpr int QuestionLength = sizeof Question - 1;
constexpr int FieldRow = 23;

// Every cell different in character and attribute, so a cell restored in the
// wrong place shows.
void DrawPattern() {
  for (int i = 0; i < ScreenBytes; i += 2) {
    // The character repeats after 64 cells and the attribute after 256, since 7 and 256 share no
    // factor. Cell 10, for example, gets ':' and attribute 70.
    ScreenMemory[i] = static_cast<uint8_t>('0' + (i / 2) % 64);
    ScreenMemory[i + 1] = static_cast<uint8_t>((i / 2) * 7 % 256);
  }
  WriteAt(17, FieldRow, 7, 0, TextOf("C:\\GAMES\\NEW"));
}

// Keys come through a pipe, as from a terminal.
class AskYesNoTest : public testing::Test {
 protected:
  void SetUp() override {
    InitScreenModel();
    DrawPattern();
    std::memcpy(before_, ScreenMemory, ScreenBytes);
  }
  void TearDown() override { CloseKeyboard(); }
  void CloseKeyboard() {
    // The keyboard is stopped before the descriptor it reads from is closed. Setting both to -1
    // lets TearDown run after a test that has already closed them.
    StopKeyboard();
    if (readFd_ >= 0) close(readFd_);
    if (writeFd_ >= 0) close(writeFd_);
    readFd_ = writeFd_ = -1;
  }
  void OpenKeyboard() {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    readFd_ = fds[0];
    writeFd_ = fds[1];
    StartKeyboard(readFd_);
  }
  void Press(const std::string& keys) {
    ASSERT_EQ(static_cast<ssize_t>(keys.size()), write(writeFd_, keys.data(), keys.size()));
  }
  // Ends the input, which also settles a trailing lone ESC.
  void EndInput() {
    close(writeFd_);
    writeFd_ = -1;
  }
  void ExpectScreenRestored() { EXPECT_EQ(0, std::memcmp(before_, ScreenMemory, ScreenBytes)); }

  uint8_t before_[ScreenBytes];

 private:
  int readFd_ = -1, writeFd_ = -1;
};

TEST_F(AskYesNoTest, EnterYAndJMeanYesEverythingElseNo) {
  struct Case {
    std::string key;
    bool declined;
  } cases[] = {
      {"\r", false}, {"Y", false}, {"y", false},   {"J", false},   {"j", false},
      {"N", true},   {"n", true},  {" ", true},    {"\x1b", true}, {"q", true},
      {"1", true},   {"\t", true}, {"\x7f", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    DrawPattern();
    OpenKeyboard();
    // The extra y is a marker: ReadKeyRaw below must find it, which fails if the question took
    // more than its one key.
    Press(c.key + "y");
    EndInput();
    EXPECT_EQ(c.declined, AskYesNo(TextOf(Question)));
    ExpectScreenRestored();
    // The cursor stays right after the question, in column 60.
    EXPECT_EQ(17 + QuestionLength - 1, HardwareCursorColumn());
    EXPECT_EQ(FieldRow - 1, HardwareCursorRow());
    // Exactly one key was read.
    EXPECT_EQ('y', ReadKeyRaw());
    CloseKeyboard();
  }
}

TEST_F(AskYesNoTest, EndOfInputMeansNo) {
  OpenKeyboard();
  EndInput();
  EXPECT_TRUE(AskYesNo(TextOf(Question)));
  ExpectScreenRestored();
}

TEST_F(AskYesNoTest, ExtendedKeyLeavesItsSecondCode) {
  OpenKeyboard();
  Press("\x1b[A");
  EndInput();
  EXPECT_TRUE(AskYesNo(TextOf(Question)));
  // ESC [ A is the terminal's cursor up. It is read as two codes; the question takes the first as
  // a no and leaves 72.
  EXPECT_EQ(72, ReadKeyRaw());
  ExpectScreenRestored();
}

// While the key is awaited, the question covers the whole field in white on
// black and the rest of the screen is as it was.
TEST_F(AskYesNoTest, ShowsTheQuestionPaddedToTheField) {
  OpenKeyboard();
  bool declined = true;
  // AskYesNo blocks until a key comes, so it runs in a thread of its own while this one looks at
  // the screen.
  std::thread asker([&declined] { declined = AskYesNo(TextOf(Question)); });
  const volatile uint8_t* cell = ScreenMemory + (FieldRow - 1) * ScreenRowBytes + 16 * 2;
  // Polls the field's first cell for up to 400 * 5 ms, about two seconds, so a question that never
  // shows fails the test rather than hanging it.
  for (int tries = 0; tries < 400 && !(cell[0] == 'D' && cell[1] == 15); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  uint8_t shown[ScreenBytes];
  std::memcpy(shown, ScreenMemory, ScreenBytes);
  Press("\r");
  asker.join();
  EXPECT_FALSE(declined);

  // 43 characters and 17 blanks fill the 60 columns from 17 to 76.
  const std::string padded = std::string(Question) + std::string(60 - QuestionLength, ' ');
  for (int i = 0; i < ScreenBytes / 2; ++i) {
    int column = i % 80 + 1, row = i / 80 + 1;
    bool inField = row == FieldRow && column >= 17 && column <= 76;
    SCOPED_TRACE("column " + std::to_string(column) + " row " + std::to_string(row));
    if (inField) {
      ASSERT_EQ(static_cast<uint8_t>(padded[column - 17]), shown[2 * i]);
      ASSERT_EQ(15, shown[2 * i + 1]);
    } else {
      ASSERT_EQ(before_[2 * i], shown[2 * i]);
      ASSERT_EQ(before_[2 * i + 1], shown[2 * i + 1]);
    }
  }
  ExpectScreenRestored();
}

}  // namespace
