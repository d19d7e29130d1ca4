// The DOSBox harness itself: a screen of 2,000 pseudo-random cells decoded
// with none wrong, keys typed into DOS's own command line and read back with
// the cursor, and exit codes carried out of DOSBox by the batch.
#include <gtest/gtest.h>

#include <string>

#include "support/dos_programs.h"
#include "support/dos_screen.h"
#include "support/dosbox_session.h"
#include "support/temp_dir.h"

namespace {

// The limit for one wait, not for a whole test: each wait for a screen or for the end of DOSBox
// gets the full minute.
constexpr int TimeoutMs = 60000;

class DosHarnessTest : public TempDirTest {
 protected:
  // The base class comes first, since it makes the folder the tests write to. Its own fatal
  // failures only leave its SetUp, so the wrapper is what stops this one too.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
    ASSERT_TRUE(LoadGlyphs(ZERITH_DOS_GLYPHS_PATH, &glyphs))
        << "no glyph table; dos.calibration makes it";
  }

  // The test's folder becomes drive C:, so a program has to be written there before the call. A
  // failed start is only an EXPECT, because ASSERT cannot be used in a function that returns a
  // value; the caller's next wait then has to stop the test.
  DosBoxSession Start(const std::string& command) {
    DosBoxSetup setup;
    setup.driveC = temp.path;
    setup.command = command;
    DosBoxSession session = StartDosBox(setup);
    EXPECT_EQ("", session.startError) << DescribeDosBox(session);
    return session;
  }

  DosGlyphs glyphs;
};

TEST_F(DosHarnessTest, DecodesARandomScreenWithNoCellWrong) {
  // The program and the expected cells must get the same seed, or the two screens have nothing in
  // common.
  constexpr uint16_t seed = 0x2B1D;
  ASSERT_TRUE(WriteWholeFile(PathOf("RANDOM.COM"), RandomScreenProgram(seed)));
  DosBoxSession dosbox = Start("RANDOM.COM");
  const std::vector<ScreenBytes> expected = RandomScreenCells(seed);
  // Gives an empty text when all cells match, otherwise one line for each wrong cell. Cells are
  // counted row by row from 0 but reported from 1: with 80 columns, cell 81 is (2,2).
  auto differences = [&](const DosScreen& screen) {
    std::string out;
    for (int cell = 0; cell < DosColumns * DosRows; ++cell) {
      // Characters that look the same on screen cannot be told apart in a picture, so the expected
      // cell is reduced to its canonical form before comparing. Codes 0, 32 and 255, for instance,
      // all become 32.
      const DosCell want = CanonicalCell(glyphs, expected[cell].code, expected[cell].attribute);
      const DosCell got = screen.cells[cell / DosColumns][cell % DosColumns];
      if (want == got) continue;
      out += "(" + std::to_string(cell % DosColumns + 1) + "," +
             std::to_string(cell / DosColumns + 1) + "): " + std::to_string(want.code) + "/" +
             std::to_string(want.fg) + "/" + std::to_string(want.bg) + " wanted, " +
             std::to_string(got.code) + "/" + std::to_string(got.fg) + "/" +
             std::to_string(got.bg) + " seen\n";
    }
    return out;
  };
  DosScreen screen;
  // The first cell as the program writes it tells its screen from DOS's.
  const DosCell first = CanonicalCell(glyphs, expected[0].code, expected[0].attribute);
  ASSERT_TRUE(WaitForDosScreen(
      dosbox, glyphs, [&](const DosScreen& s) { return s.cells[0][0] == first; }, TimeoutMs,
      &screen))
      << DumpDosScreen(screen) << DescribeDosBox(dosbox);
  EXPECT_EQ("", differences(screen));
  EXPECT_EQ(0, UnknownCells(screen));
  EXPECT_EQ(0, screen.cursorRow) << "the program hides the cursor";
  ASSERT_TRUE(PressDosKeys(dosbox, "Return"));
  ASSERT_TRUE(WaitForDosBoxExit(dosbox, TimeoutMs)) << DescribeDosBox(dosbox);
  EXPECT_EQ(0, DosExitCode(dosbox));
}

TEST_F(DosHarnessTest, TypedKeysReachDosAndTheCursorIsSeen) {
  // DOS's own command interpreter, run from the batch, reads the keys.
  DosBoxSession dosbox = Start("command");
  DosScreen screen;
  ASSERT_TRUE(WaitForDosScreen(
      dosbox, glyphs,
      [](const DosScreen& s) {
        // Row 0 means that no cursor is seen, so it is ruled out before the row's text is read.
        return s.cursorRow > 0 && DosRowText(s, s.cursorRow).substr(0, 4) == "C:\\>";
      },
      TimeoutMs, &screen))
      << DumpDosScreen(screen) << DescribeDosBox(dosbox);
  // The prompt C:\> fills columns 1 to 4.
  EXPECT_EQ(5, screen.cursorColumn);

  ASSERT_TRUE(TypeDosText(dosbox, "echo Zerith:\\OK"));
  ASSERT_TRUE(PressDosKeys(dosbox, "Return"));
  ASSERT_TRUE(WaitForDosScreen(
      dosbox, glyphs,
      [](const DosScreen& s) {
        // The output, a blank line, the next prompt.
        return s.cursorRow > 2 && DosRowText(s, s.cursorRow - 2).substr(0, 10) == "Zerith:\\OK";
      },
      TimeoutMs, &screen))
      << DumpDosScreen(screen);
  // With the cursor on row r, the output is on r - 2 and the typed command on r - 3. The 19
  // characters are 4 of prompt and 15 typed.
  EXPECT_EQ("C:\\>echo Zerith:\\OK", DosRowText(screen, screen.cursorRow - 3).substr(0, 19));
  EXPECT_EQ(0, UnknownCells(screen)) << DumpDosScreen(screen);

  // Ends the inner interpreter, so that the batch can go on and DOSBox can close.
  ASSERT_TRUE(TypeDosText(dosbox, "exit"));
  ASSERT_TRUE(PressDosKeys(dosbox, "Return"));
  ASSERT_TRUE(WaitForDosBoxExit(dosbox, TimeoutMs)) << DescribeDosBox(dosbox);
}

TEST_F(DosHarnessTest, ExitCodesReachTheHost) {
  // The code is the low byte of ax, so 255 is the largest one; 37 gives the bytes B8 25 4C, which
  // is ax = 4C25h.
  for (int code : {1, 37, 255}) {
    SCOPED_TRACE(code);
    // mov ax, 4Cxxh; int 21h
    const std::string program = {'\xB8', static_cast<char>(code), '\x4C', '\xCD', '\x21'};
    ASSERT_TRUE(WriteWholeFile(PathOf("QUIT.COM"), program));
    DosBoxSession dosbox = Start("QUIT.COM");
    ASSERT_TRUE(WaitForDosBoxExit(dosbox, TimeoutMs)) << DescribeDosBox(dosbox);
    EXPECT_EQ(code, DosExitCode(dosbox));
  }
}

}  // namespace
