/*
 * Runs the closing screen to its end without ending the test process. The exit hook throws, so
 * control leaves FinishAndExit and lands in Finish(), which returns the exit code. Screen memory
 * then still holds what was drawn, and the helpers compare it cell by cell. The transition is
 * drawn at random, so Finish() first looks for a seed that gives the wanted one. Screen, attribute
 * and seed are global, hence the refill before each further run.
 */
#include "screen/closing_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/video.h"
#include "screen/screen_model.h"

namespace {

constexpr uint8_t Marker = 254;

struct ExitCalled {
  int code;
};

// Must not return, since it stands where the process would end; the exception carries the code out
// to Finish().
void ThrowOnExit(int exitCode) {
  throw ExitCalled{exitCode};
}

// A seed with which the closing screen's single draw gives `transition`.
uint32_t SeedForTransition(uint16_t transition) {
  // Ends only for 0, 1 or 2, the values RandomBelow(3) can give; any other argument would loop
  // forever.
  for (uint32_t seed = 0;; ++seed) {
    RandomSeed = seed;
    if (RandomBelow(3) == transition) return seed;
  }
}

class ClosingScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    ConsoleStart();
    InitScreenModel();
    SetExitHookForTests(ThrowOnExit);
    FillScreen();
  }
  void TearDown() override { SetExitHookForTests(nullptr); }

  // Something on every cell for the transitions to remove.
  static void FillScreen() {
    for (int i = 0; i < ScreenBytes; i += 2) {
      // i / 2 is the cell number, so the letters run A to Z and start again at cell 26. No cell is
      // a blank, so one that a transition misses shows up.
      ScreenMemory[i] = static_cast<uint8_t>('A' + i / 2 % 26);
      ScreenMemory[i + 1] = 0x5A;
    }
    // Away from where the closing screen must leave the cursor, so that a cursor never moved is
    // noticed.
    SetCursor(40, 12);
    CurrentAttribute = 15;
  }

  // Runs the closing screen to its end and gives the exit code.
  int Finish(uint16_t transition, const std::string& message, uint8_t exitCode = 0) {
    // The search itself overwrites RandomSeed, so the seed it found has to be set again before the
    // run.
    RandomSeed = SeedForTransition(transition);
    try {
      FinishAndExit(TextOf(message.c_str()), exitCode);
    } catch (const ExitCalled& exit) {
      return exit.code;
    }
    ADD_FAILURE() << "FinishAndExit returned";
    return -1;
  }
};

// The cells of rows `firstRow` on that differ from a blank in `attribute`,
// skipping the first `skip` cells.
testing::AssertionResult BlankFrom(int firstRow, int skip, uint8_t attribute) {
  // Cells count from 0 and rows from 1: row 4 with 22 skipped starts at 3 * 80 + 22 = 262,
  // reported as column 23, row 4.
  for (int cell = (firstRow - 1) * 80 + skip; cell < 2000; ++cell) {
    if (ScreenMemory[2 * cell] != ' ' || ScreenMemory[2 * cell + 1] != attribute) {
      return testing::AssertionFailure()
             << "column " << cell % 80 + 1 << ", row " << cell / 80 + 1 << " holds "
             << int{ScreenMemory[2 * cell]} << " attribute " << int{ScreenMemory[2 * cell + 1]};
    }
  }
  return testing::AssertionSuccess();
}

// The marker in light blue at column 1, a blank at column 2 and the text from
// column 3, then blanks in `blank` to the row's end.
testing::AssertionResult MarkedLine(int row, const std::string& text, uint8_t attribute,
                                    uint8_t blank) {
  std::string expected = std::string(1, static_cast<char>(Marker)) + " " + text;
  // Pads a short line with blanks and cuts a long one, so at most 78 characters of text are
  // compared.
  expected.resize(80, ' ');
  // The last column with text: "All Done!" has 9 characters and ends at column 11. For an empty
  // text this is 2, and everything after the marker is blank.
  const int textEnd = 2 + static_cast<int>(text.size());
  for (int column = 1; column <= 80; ++column) {
    const uint8_t* cell = ScreenMemory + (row - 1) * 160 + (column - 1) * 2;
    uint8_t wantAttribute = attribute;
    if (column == 1) wantAttribute = 9;
    if (column == 2 || column > textEnd) wantAttribute = blank;
    if (cell[0] != static_cast<uint8_t>(expected[column - 1]) || cell[1] != wantAttribute) {
      return testing::AssertionFailure() << "column " << column << ", row " << row << " holds "
                                         << int{cell[0]} << " attribute " << int{cell[1]};
    }
  }
  return testing::AssertionSuccess();
}

TEST_F(ClosingScreenTest, EachTransitionBlanksTheScreenBeforeTheCredits) {
  struct Case {
    uint16_t transition;
    uint8_t currentAttribute;
    uint8_t blank;      // attribute of the blanks the transition leaves
    uint32_t waitedMs;  // transition, then 630 ms of fading
  };
  // Transition 0 is expected to leave attribute 7 although the current one is 15. The 0x2F cases
  // show that 1 and 2 take theirs from CurrentAttribute.
  const Case cases[] = {
      {0, 15, 7, 500 + 630},      {1, 15, 15, 375 + 630},     {2, 15, 15, 765 + 630},
      {1, 0x2F, 0x2F, 375 + 630}, {2, 0x2F, 0x2F, 765 + 630},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE("transition " + std::to_string(test.transition) + ", attribute " +
                 std::to_string(test.currentAttribute));
    FillScreen();
    CurrentAttribute = test.currentAttribute;
    const auto waitedBefore = TotalWaitedMs();

    EXPECT_EQ(0, Finish(test.transition, "All Done!"));

    // The total runs on from case to case, so only the difference counts: 375 + 630 = 1005 ms for
    // transition 1.
    EXPECT_EQ(test.waitedMs, TotalWaitedMs() - waitedBefore);
    EXPECT_TRUE(MarkedLine(1, "ZerithInstaller v1.0 by Orvane Tessik", 10, test.blank));
    EXPECT_TRUE(MarkedLine(2, "Originally Created by: Brimsel of Tuvenor", 10, test.blank));
    EXPECT_TRUE(MarkedLine(3, "All Done!", 11, test.blank));
    EXPECT_TRUE(BlankFrom(4, 0, test.blank));
    EXPECT_FALSE(HardwareCursorHidden());
    // The hardware cursor counts from 0, so row 2 is the message's line, which MarkedLine calls 3.
    EXPECT_EQ(0, HardwareCursorColumn());
    EXPECT_EQ(2, HardwareCursorRow());
  }
}

TEST_F(ClosingScreenTest, EveryMessageEndsWithTheExitCodeGiven) {
  const struct {
    std::string message;
    uint8_t exitCode;
  } cases[] = {{"", 0},
               {"All Done!", 0},
               {"Install aborted", 1},
               {"Error Making directory C:\\GAMES\\X", 2},
               {"Internal error at 0002:7", 2},
               {"Install incomplete: 3 damaged or skipped", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE("message \"" + c.message + "\"");
    FillScreen();
    EXPECT_EQ(c.exitCode, Finish(0, c.message, c.exitCode));
    EXPECT_TRUE(MarkedLine(3, c.message, 11, 7));
    EXPECT_TRUE(BlankFrom(4, 0, 7));
  }
}

TEST_F(ClosingScreenTest, LongMessageRunsOnIntoRow4) {
  std::string message;
  for (int i = 0; i < 100; ++i) message += static_cast<char>('a' + i % 26);
  EXPECT_EQ(0, Finish(0, message));
  EXPECT_TRUE(MarkedLine(3, message.substr(0, 78), 11, 7));
  // Row 3 takes 80 - 2 = 78 characters, leaving 22. They continue at column 1 with no marker or
  // indent, beginning with message[78].
  for (int column = 1; column <= 22; ++column) {
    SCOPED_TRACE("column " + std::to_string(column));
    const uint8_t* cell = ScreenMemory + 3 * 160 + (column - 1) * 2;
    EXPECT_EQ(static_cast<uint8_t>(message[77 + column]), cell[0]);
    EXPECT_EQ(11, cell[1]);
  }
  EXPECT_TRUE(BlankFrom(4, 22, 7));
}

}  // namespace
