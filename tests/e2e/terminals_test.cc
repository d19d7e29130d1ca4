// The real installer on terminals as people have them: too small, not
// UTF-8, larger than the screen, of exactly 25 rows with the shell's prompt
// after the run, and terminals that cannot show the screens at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/payload_fixture.h"
#include "support/pty_harness.h"
#include "support/sample_tree.h"
#include "support/temp_dir.h"

namespace {

constexpr int StartTimeoutMs = 10000;
constexpr int RunTimeoutMs = 20000;

// Where the terminal has no light shade, the field is filled with the
// medium shade it has.
constexpr int MediumShade = 177;
bool FieldReadyInEitherShade(const TerminalScreen& s) {
  int code = CellAt(s, 76, 23).code;
  return code == FieldFill || code == MediumShade;
}

class TerminalsTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // A short file, then one that does not compress, so that a cut payload
    // breaks inside its record.
    std::string noise(40000, '\0');
    uint32_t state = 1;
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
    ASSERT_TRUE(WriteWholeFile(PathOf("tree/README.TXT"), std::string(3000, 'r')));
    ASSERT_TRUE(WriteWholeFile(PathOf("tree/ZDATA.BIN"), noise));
    installer = PathOf("setup");
    const ProgramResult packed =
        RunProgram({ZERITH_PACK_PATH, "--title", "E2E Product", "-o", installer, PathOf("tree")});
    ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
    ASSERT_EQ(0, mkdir(PathOf("dest").c_str(), 0755));
  }

  // The installer (or a shell command running it as "$0") in a terminal.
  void Run(const PtyTerminal& terminal, const std::vector<std::string>& environment = {},
           const std::string& shellCommand = "") {
    ChildSetup setup;
    setup.argv = {installer};
    if (!shellCommand.empty()) setup.argv = {"/bin/sh", "-c", shellCommand, installer};
    setup.workingDir = temp.path;
    setup.environment = environment;
    p = StartInPty(setup, terminal);
    ASSERT_EQ("", p.startError);
  }

  void WaitForField() {
    ASSERT_TRUE(WaitUntil(p, FieldReadyInEitherShade, StartTimeoutMs)) << DumpScreen(p);
  }

  int WaitForEnd() {
    int code = -1;
    EXPECT_TRUE(WaitForExit(p, RunTimeoutMs, &code)) << DumpScreen(p);
    return code;
  }

  // The three closing lines on rows 1 to 3, the prompt's place below them.
  void ExpectClosingLines(const std::string& message) {
    const std::string lines[3] = {CreditLine1, CreditLine2, message};
    for (int row = 1; row <= 3; ++row) {
      EXPECT_EQ(lines[row - 1], TextAt(p, 3, row, static_cast<int>(lines[row - 1].size())))
          << row << DumpScreen(p);
    }
  }

  std::string installer;
  PtyProcess p;
};

PtyTerminal Sized(int columns, int rows) {
  PtyTerminal terminal;
  terminal.columns = columns;
  terminal.rows = rows;
  return terminal;
}

TEST_F(TerminalsTest, TooSmallShowsTheMessageThenTheRunGoesOnWithTheKeysTyped) {
  Run(Sized(60, 20));
  ASSERT_TRUE(WaitForText(p, "This terminal is 60x20.", StartTimeoutMs)) << DumpScreen(p);
  EXPECT_TRUE(ScreenContains(p, "The installer needs at least 80x24."));
  EXPECT_TRUE(ScreenContains(p, "Make it larger, or press Escape to quit."));
  // While the destination screen draws itself in memory, nothing of it shows.
  PumpOutput(p, 1500);
  int rowsWithText = 0;
  for (int row = 1; row <= 20; ++row) rowsWithText += RowText(p, row) != std::string(60, ' ');
  EXPECT_EQ(3, rowsWithText) << DumpScreen(p);
  EXPECT_FALSE(ScreenContains(p, "E2E Product"));

  // Typed blind: nothing happens until the terminal is large enough.
  SendKeys(p, DosPath(temp.path) + "\\dest");
  SendKeys(p, KeyEnter);
  PumpOutput(p, 500);
  EXPECT_FALSE(p.exited);
  EXPECT_EQ(std::vector<std::string>{}, ListTree(PathOf("dest")));

  ResizePty(p, 80, 25);
  ASSERT_TRUE(WaitForText(p, AllDone, RunTimeoutMs)) << DumpScreen(p);
  EXPECT_FALSE(ScreenContains(p, "This terminal"));
  EXPECT_EQ(218, CellAt(p, 16, 22).code);
  EXPECT_NE(std::string::npos, TextAt(p, 15, 11, 40).find("README.TXT")) << DumpScreen(p);
  SendKeys(p, " ");
  EXPECT_EQ(0, WaitForEnd());
  ExpectClosingLines("All Done!");
  EXPECT_EQ(std::string(3000, 'r'), ReadWholeFile(PathOf("dest/README.TXT")));
}

TEST_F(TerminalsTest, EscapeWhileTooSmallAbortsAndLeavesWhatFitsOfTheClosingScreen) {
  Run(Sized(60, 20));
  ASSERT_TRUE(WaitForText(p, "This terminal is 60x20.", StartTimeoutMs)) << DumpScreen(p);
  SendKeys(p, "abc");
  SendKeys(p, KeyEscape);
  EXPECT_EQ(1, WaitForEnd());
  ExpectClosingLines(Aborted);
  EXPECT_FALSE(ScreenContains(p, "This terminal"));
  EXPECT_EQ(4, p.screen.cursorRow);
  EXPECT_TRUE(p.screen.cursorVisible);
}

TEST_F(TerminalsTest, TwentyFourRowsShowEverythingButTheLastPatternRow) {
  Run(Sized(80, 24));
  WaitForField();
  EXPECT_FALSE(ScreenContains(p, "This terminal"));
  // The box and the field, rows 22 to 24; the title pattern from row 1.
  EXPECT_EQ(218, CellAt(p, 16, 22).code) << DumpScreen(p);
  EXPECT_EQ(FieldFill, CellAt(p, 23, 23).code);
  EXPECT_EQ(192, CellAt(p, 16, 24).code);
  EXPECT_EQ(217, CellAt(p, 77, 24).code);
  EXPECT_EQ("E2E Product", TextAt(p, 1, 1, 11));
  EXPECT_EQ(23, p.screen.cursorRow);
  EXPECT_TRUE(p.screen.cursorVisible);
  SendKeys(p, KeyEscape);
  EXPECT_EQ(1, WaitForEnd());
  ExpectClosingLines(Aborted);
  EXPECT_EQ(4, p.screen.cursorRow);
}

TEST_F(TerminalsTest, ALargerTerminalIsBlackOutsideThePicture) {
  // A light theme on a terminal that erases in its own colours: the white L
  // around the picture unless every cell is written in black.
  PtyTerminal terminal = Sized(132, 43);
  terminal.themeBackground = 7;
  terminal.backColourErase = false;
  Run(terminal);
  WaitForField();
  auto expectBlackOutside = [this] {
    for (int row = 1; row <= 43; ++row) {
      for (int column = row <= 25 ? 81 : 1; column <= 132; ++column) {
        ASSERT_EQ(0, CellAt(p, column, row).bg) << column << "," << row << DumpScreen(p);
      }
    }
  };
  expectBlackOutside();
  EXPECT_EQ(218, CellAt(p, 16, 22).code);
  SendKeys(p, KeyEscape);
  EXPECT_EQ(1, WaitForEnd());
  ExpectClosingLines(Aborted);
  expectBlackOutside();
  EXPECT_EQ(4, p.screen.cursorRow);
}

// Terminals whose locale is not UTF-8 get only bytes of their set, and the
// boxes in the line-drawing set.
TEST_F(TerminalsTest, NotUtf8LocalesGetLineDrawingAndTheirOwnBytes) {
  struct Case {
    std::vector<std::string> environment;
    TerminalEncoding encoding;
    char32_t underline;  // the banner's upper half blocks: a glyph every font has
  } cases[] = {
      {{"LANG=C"}, TerminalEncoding::Utf8, U'\u2500'},
      {{"LANG=en_US.ISO-8859-1"}, TerminalEncoding::Latin1, U'\u00af'},
      {{"LANG=en_US.UTF-8", "LC_ALL=POSIX"}, TerminalEncoding::Utf8, U'\u2500'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment.back());
    PtyTerminal terminal;
    terminal.encoding = c.encoding;
    Run(terminal, c.environment);
    WaitForField();
    struct Expected {
      int column, row, code, fg;
    } const cells[] = {
        {14, 10, 196, 11},        {79, 19, 196, 11},  // the log area's rules
        {16, 22, 218, 3},         {77, 22, 191, 3},   // the box
        {16, 24, 192, 3},         {77, 24, 217, 3},  {16, 23, 179, 3},
        {23, 23, MediumShade, 7},  // the field's light shade, as near as the set has
        {21, 22, 'w', 9},         {1, 1, 'E', 8},
    };
    for (const Expected& e : cells) {
      SCOPED_TRACE(testing::Message() << e.column << "," << e.row);
      EXPECT_EQ(e.code, CellAt(p, e.column, e.row).code) << DumpScreen(p);
      EXPECT_EQ(e.fg, CellAt(p, e.column, e.row).fg);
    }
    EXPECT_EQ("where to extract", TextAt(p, 21, 22, 16));
    EXPECT_EQ(c.underline, CellAt(p, 28, 2).codePoint) << DumpScreen(p);
    SendKeys(p, KeyEscape);
    EXPECT_EQ(1, WaitForEnd());
    ExpectClosingLines(Aborted);
    EXPECT_EQ('*', CellAt(p, 1, 1).code) << "the marker's stand-in";
    EXPECT_EQ(0, p.screen.invalidBytes);
    for (unsigned char b : p.transcript) {
      bool valid = c.encoding == TerminalEncoding::Latin1 ? b < 0x80 || b >= 0xA0 : b < 0x80;
      ASSERT_TRUE(valid) << "byte " << static_cast<int>(b);
    }
    EXPECT_NE(std::string::npos, p.transcript.find("\x1b(0"));
    EXPECT_FALSE(p.screen.lineDrawing);
  }
}

// The shell's prompt comes on the line after the closing screen's last line,
// on a terminal of exactly 25 rows as on a taller one: nothing scrolls away.
TEST_F(TerminalsTest, ThePromptComesBelowTheClosingLines) {
  for (int rows : {25, 26}) {
    SCOPED_TRACE(rows);
    Run(Sized(80, rows), {}, "\"$0\"; printf 'PROMPT %s' \"$?\"");
    WaitForField();
    SendKeys(p, KeyEscape);
    EXPECT_EQ(0, WaitForEnd()) << "the shell's own exit";
    ExpectClosingLines(Aborted);
    EXPECT_EQ("PROMPT 1", TextAt(p, 1, 4, 8)) << DumpScreen(p);
    for (int row = 5; row <= rows; ++row) EXPECT_EQ(std::string(80, ' '), RowText(p, row)) << row;
  }
}

// A stop during the extraction: the picture fills every row, so its message
// goes below it and the prompt below that, on 25 rows as on 26.
TEST_F(TerminalsTest, TheStopMessageStaysReadableWithThePromptBelow) {
  // Unsealed, as another packer would write it, so the chunk over the
  // buffer's limit at its end is found only by the extraction, which stops.
  std::string bytes = ReadWholeFile(installer);
  Unseal(bytes, ReadWholeFile(ZERITH_STUB_PATH).size());
  bytes += HeaderOf("\\ZZ.BIN", 0, 0) + Le16(16385) + std::string(16385, 'x') + EndMark;
  ASSERT_TRUE(WriteWholeFile(installer, bytes));
  ASSERT_EQ(0, chmod(installer.c_str(), 0755));
  for (int rows : {25, 26}) {
    SCOPED_TRACE(rows);
    Run(Sized(80, rows), {}, "\"$0\"; printf 'PROMPT %s' \"$?\"");
    WaitForField();
    SendKeys(p, DosPath(temp.path) + "\\dest");
    SendKeys(p, KeyEnter);
    EXPECT_EQ(0, WaitForEnd());
    int column = 0, messageRow = 0;
    ASSERT_TRUE(FindOnScreen(p.screen, "Runtime error 013 at 0000:0000.", &column, &messageRow))
        << DumpScreen(p);
    EXPECT_EQ(1, column);
    EXPECT_EQ("PROMPT 13", TextAt(p, 1, messageRow + 1, 9)) << DumpScreen(p);
    EXPECT_EQ(rows - 1, messageRow);
    // The first status line is still there, moved up by the two lines below
    // the picture as far as the terminal has no room for them.
    EXPECT_NE(std::string::npos, RowText(p, 11 - (27 - rows)).find("README.TXT")) << DumpScreen(p);
  }
}

TEST_F(TerminalsTest, ATerminalThatCannotShowTheScreensGetsOneLine) {
  const std::string line =
      "setup: this terminal cannot show the installer's screens; use --target DIR to install "
      "without them";
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    std::string shellCommand;  // says the installer's exit code on the terminal
  } cases[] = {
      {"TERM=dumb", {"TERM=dumb"}, ""},
      {"output to a file", {}, "\"$0\" > out.txt; echo \"$?\""},
      {"output to a pipe", {}, "{ \"$0\"; echo \"$?\" >&2; } | cat > out.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyTerminal terminal;
    terminal.columns = 120;
    Run(terminal, c.environment, c.shellCommand);
    if (c.shellCommand.empty()) {
      EXPECT_EQ(2, WaitForEnd());
    } else {
      EXPECT_EQ(0, WaitForEnd());
      EXPECT_EQ("", ReadWholeFile(PathOf("out.txt")));
    }
    EXPECT_EQ(line, TextAt(p, 1, 1, static_cast<int>(line.size()))) << DumpScreen(p);
    if (!c.shellCommand.empty()) {
      EXPECT_EQ("2 ", TextAt(p, 1, 2, 2)) << DumpScreen(p);
    }
    EXPECT_EQ(std::string::npos, p.transcript.find("\x1b[")) << "nothing drawn";
  }
  EXPECT_EQ(std::vector<std::string>{}, ListTree(PathOf("dest")));
}

TEST_F(TerminalsTest, BothStreamsPipesRunAsAScriptEvenOnADumbTerminal) {
  ProgramRun run;
  run.child.argv = {installer};
  run.child.workingDir = temp.path;
  run.child.environment = {"TERM=dumb"};
  run.stdinBytes = DosPath(temp.path) + "\\dest\r ";
  run.timeoutMs = RunTimeoutMs;
  const ProgramResult result = RunProgram(run);
  EXPECT_EQ(0, result.exitCode) << DescribeResult(result);
  EXPECT_NE(std::string::npos, result.out.find("All Done!"));
  EXPECT_EQ(std::string(3000, 'r'), ReadWholeFile(PathOf("dest/README.TXT")));
}

}  // namespace
