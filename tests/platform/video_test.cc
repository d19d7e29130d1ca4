/*
 * Checks the presenter, which turns text-mode screen memory into terminal output. The fixture
 * gives it the write end of a pipe; the tests then change ScreenMemory, present, and drain the
 * read end to see exactly which bytes went out. Screen memory, cursor and presenter are global
 * state, so each fixture test starts from a blank screen and a fresh presenter.
 */
#include "platform/video.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/clock.h"
#include "support/terminal_emulator.h"

namespace {

int CountOf(const std::string& text, const std::string& piece) {
  int n = 0;
  // Moves on by one character, not by the length of piece, so overlapping matches count: "aa" is
  // found twice in "aaa".
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The presenter writing into a pipe (no terminal: the size is 80x25).
class PresenterTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, pipe(fds));
    // Once the pipe is empty, read() returns -1 instead of blocking, which ends the loop in
    // Sent().
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    // The pipe must hold a whole frame without the test reading in between.
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    for (int i = 0; i < ScreenBytes; i += 2) {
      ScreenMemory[i] = ' ';
      ScreenMemory[i + 1] = 7;
    }
    SetCursor(1, 1);
    SetCursorShape(7, 6);
    StartPresenter(fds[1]);
  }
  void TearDown() override {
    // Comes before the closes because stopping can still write to fds[1]. Some tests have stopped
    // the presenter already, so this may be the second call.
    StopPresenter();
    close(fds[0]);
    close(fds[1]);
  }
  std::string Sent() {
    std::string bytes;
    char buffer[65536];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    return bytes;
  }

  int fds[2];
};

bool AllBlanksInLightGrey(const uint8_t* memory) {
  for (int i = 0; i < ScreenBytes; i += 2) {
    if (memory[i] != ' ' || memory[i + 1] != 7) return false;
  }
  return true;
}

// Taken before main, so before any test wrote into the memory.
const bool memoryBlankAtStart = AllBlanksInLightGrey(ScreenMemory);

TEST(ScreenMemory, StartsAsBlanksInLightGreyOnPageZero) {
  EXPECT_TRUE(memoryBlankAtStart);
  EXPECT_EQ(0, VideoActivePage());
}

TEST(HardwareCursor, StartLineBitFiveHidesIt) {
  const struct {
    uint8_t start, end;
    // 32 and 0x26 (32 + 6) have bit five set; 0x1F sets all five bits below it and must leave the
    // cursor visible.
    bool hidden;
  } cases[] = {{6, 7, false}, {32, 0, true}, {0x26, 7, true}, {0x1F, 0x1F, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.start));
    SetCursorShape(c.end, c.start);
    EXPECT_EQ(c.hidden, HardwareCursorHidden());
  }
  SetCursorShape(7, 6);
}

TEST_F(PresenterTest, NothingIsSentBeforeTheFirstPresent) {
  ScreenMemory[0] = 'A';
  EXPECT_EQ("", Sent());
  PresentScreen();
  std::string first = Sent();
  TerminalScreen screen;
  FeedTerminal(screen, first);
  EXPECT_EQ('A', CellAt(screen, 1, 1).code);
  EXPECT_EQ(7, CellAt(screen, 80, 25).attribute);
  PresentScreen();
  EXPECT_EQ("", Sent());
}

TEST_F(PresenterTest, StopPresentsTheLastChangesThenLeavesTheCursorBelow) {
  PresentScreen();
  // Drops the full first frame, so that what is read later holds only the change and the ending.
  Sent();
  ScreenMemory[2] = 'Q';
  StopPresenter();
  std::string last = Sent();
  EXPECT_NE(std::string::npos, last.find("Q"));
  // The cursor on the row below the last row with text, the first.
  const std::string ending = "\x1b[0m\x1b(B\x1b[2;1H\x1b[?25h";
  EXPECT_EQ(last.size() - ending.size(), last.rfind(ending));
  // Stopped: nothing more goes out.
  ScreenMemory[4] = 'R';
  PresentScreen();
  EXPECT_EQ("", Sent());
}

TEST_F(PresenterTest, StopWithNothingEverDrawnSendsNothing) {
  StopPresenter();
  EXPECT_EQ("", Sent());
}

TEST_F(PresenterTest, ResizeRedrawsTheWholeFrame) {
  PresentScreen();
  Sent();
  NoteTerminalResized();
  PresentScreen();
  std::string redraw = Sent();
  EXPECT_NE(std::string::npos, redraw.find("\x1b[2J"));
  // The screen is blank, so a full redraw sends one space per cell; the escape sequences contain
  // none.
  EXPECT_EQ(ScreenColumns * ScreenRows, CountOf(redraw, " "));
}

TEST_F(PresenterTest, ABurstOfWritesIsPresentedAboutSixtyTimesASecond) {
  uint64_t start = MonotonicMicroseconds();
  for (int i = 0; i < 20000; ++i) {
    ScreenMemory[(i % 80) * 2] = static_cast<uint8_t>('a' + i % 26);
    NoteScreenWritten();
  }
  uint64_t elapsed = MonotonicMicroseconds() - start;
  // Each present with a change hides the cursor while it draws.
  int frames = CountOf(Sent(), "\x1b[?25l");
  EXPECT_LE(1, frames);
  // Allows one frame per 16666 us and two to spare: after 50000 us, 3 + 2 = 5 frames at most.
  EXPECT_GE(static_cast<int>(elapsed / 16666) + 2, frames) << elapsed << " us";
}

}  // namespace
