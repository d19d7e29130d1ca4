/*
 * Checks how bytes from a pipe become key codes: the tests write to one end and compare what
 * ReadKeyRaw gives from the other. A test that reads past its last byte calls EndInput first,
 * since the closed pipe then yields Escape.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Keys fed through a pipe, as a scripted run gets them.
class KeyboardTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, pipe(fds));
    StartKeyboard(fds[0]);
  }
  void TearDown() override {
    StopKeyboard();
    StartKeyboard(-1);
    // EndInput leaves -1 here, so the write end is not closed twice.
    if (fds[1] >= 0) close(fds[1]);
    close(fds[0]);
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fds[1], bytes.data(), bytes.size()));
  }
  void EndInput() {
    close(fds[1]);
    fds[1] = -1;
  }
  std::vector<int> ReadCodes(int count) {
    std::vector<int> codes;
    for (int i = 0; i < count; ++i) codes.push_back(ReadKeyRaw());
    return codes;
  }

  int fds[2] = {-1, -1};
};

TEST_F(KeyboardTest, ExtendedKeysGiveZeroThenTheirScanCode) {
  // Six keys make nine codes: right, Delete and Home give two each, and CR and LF both arrive as
  // 13.
  Type("\x1b[C\r\x1b[3~a\x1bOH\n");
  EndInput();
  EXPECT_EQ((std::vector<int>{0, 77, 13, 0, 83, 'a', 0, 71, 13}), ReadCodes(9));
}

TEST_F(KeyboardTest, EndOfInputGivesEscapeOnEveryCall) {
  Type("x");
  EndInput();
  EXPECT_EQ((std::vector<int>{'x', 27, 27, 27}), ReadCodes(4));
}

TEST_F(KeyboardTest, SequenceCutByTheEndOfInputIsDecidedAtOnce) {
  Type("\x1b[1;");
  EndInput();
  // The unfinished sequence counts as one extended key, 0 then 0xFF; the 27 is already the end of
  // input.
  EXPECT_EQ((std::vector<int>{0, 0xFF, 27}), ReadCodes(3));
}

TEST_F(KeyboardTest, LoneEscapeIsDecidedAfterTheEscapeTimeWhileInputStaysOpen) {
  Type("\x1b");
  EXPECT_EQ(27, ReadKeyRaw());
  Type("q");
  EXPECT_EQ('q', ReadKeyRaw());
}

// From a terminal Ctrl-C is the break key (a signal); a byte 3 in a pipe is
// only a byte.
TEST_F(KeyboardTest, CtrlCFromAPipeIsAnOrdinaryKeyCode) {
  Type("\x03");
  EXPECT_EQ(3, ReadKeyRaw());
}

TEST_F(KeyboardTest, FlushDropsWhatWasAlreadyRead) {
  Type("ab");
  EXPECT_EQ('a', ReadKeyRaw());
  FlushKeyboard();
  Type("c");
  EXPECT_EQ('c', ReadKeyRaw());
}

TEST_F(KeyboardTest, FlushDropsAScanCodeStillOwed) {
  Type(
      "\x1b[D"
      "z");
  EXPECT_EQ(0, ReadKeyRaw());
  // The arrow's second code and the z are both still waiting here.
  FlushKeyboard();
  Type("y");
  EXPECT_EQ('y', ReadKeyRaw());
}

}  // namespace
