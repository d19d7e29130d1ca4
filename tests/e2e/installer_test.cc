// The real installer, built by zerith-pack, run in a pseudo-terminal with keys
// typed as a person types them: every way a run can end, the files it leaves
// on disk, the final screen and the exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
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

class InstallerTest : public TempDirTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
    for (const StoredFile& f : SampleFiles()) {
      ASSERT_TRUE(WriteWholeFile(PathOf("tree/") + f.path, f.bytes));
    }
    installer = PathOf("setup");
    const ProgramResult packed =
        RunProgram({ZERITH_PACK_PATH, "--title", "E2E Product", "-o", installer, PathOf("tree")});
    ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
    ASSERT_TRUE(WriteWholeFile(PathOf("work/.keep"), ""));
  }

  // Starts the installer in the work directory and waits for the empty field.
  void Start() {
    ChildSetup setup;
    setup.argv = {installer};
    setup.workingDir = PathOf("work");
    p = StartInPty(setup, TerminalRows + 1);
    ASSERT_EQ("", p.startError);
    const bool ready = WaitUntil(p, FieldReady, StartTimeoutMs);
    ASSERT_TRUE(ready) << DumpScreen(p);
  }

  void TypeDestination(const std::string& typed) {
    SendKeys(p, typed);
    SendKeys(p, KeyEnter);
  }

  void Answer(const std::string& key) {
    ASSERT_TRUE(WaitForText(p, Question, RunTimeoutMs)) << DumpScreen(p);
    SendKeys(p, key);
  }

  void WaitForAllDone() { ASSERT_TRUE(WaitForText(p, AllDone, RunTimeoutMs)) << DumpScreen(p); }

  void FinishExtraction() {
    WaitForAllDone();
    SendKeys(p, " ");
  }

  // The closing screen: three marked lines on a blank screen, and the exit
  // code of that ending.
  void ExpectClosingScreen(const std::string& message, int exitCode) {
    int code = -1;
    ASSERT_TRUE(WaitForExit(p, RunTimeoutMs, &code)) << DumpScreen(p);
    EXPECT_EQ(exitCode, code);
    const std::string lines[3] = {CreditLine1, CreditLine2, message};
    const int colours[3] = {10, 10, 11};
    for (int row = 1; row <= 3; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(Marker, CellAt(p, 1, row).code);
      EXPECT_EQ(9, CellAt(p, 1, row).fg);
      EXPECT_EQ(lines[row - 1], TextAt(p, 3, row, static_cast<int>(lines[row - 1].size())));
      EXPECT_EQ(colours[row - 1], CellAt(p, 3, row).fg);
    }
    for (int row = 4; row <= 25; ++row) EXPECT_EQ(std::string(80, ' '), RowText(p, row)) << row;
    EXPECT_FALSE(p.screen.alternateScreenUsed);
    EXPECT_TRUE(p.screen.cursorVisible);
  }

  size_t StubSize() const { return ReadWholeFile(ZERITH_STUB_PATH).size(); }

  // Changes the installer's bytes and makes its seal match them again, as a
  // packer that wrote them so would have.
  void RewriteInstaller(const std::function<void(std::string&)>& change) {
    std::string bytes = ReadWholeFile(installer);
    change(bytes);
    Reseal(bytes, StubSize());
    ASSERT_TRUE(WriteWholeFile(installer, bytes));
    ASSERT_EQ(0, chmod(installer.c_str(), 0755));
  }

  // Line editing and echo: the mode a shell reads its commands in.
  bool TerminalCooked() const {
    termios mode{};
    return tcgetattr(p.masterFd, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
  }

  // The closing line of the log area on its row, in its colour.
  void ExpectLastLine(int row, const std::string& text, int fg) {
    EXPECT_EQ(text, TextAt(p, 14, row, static_cast<int>(text.size()))) << DumpScreen(p);
    for (int column = 14; column < 14 + static_cast<int>(text.size()); ++column) {
      EXPECT_EQ(fg, CellAt(p, column, row).fg) << column;
      EXPECT_EQ(0, CellAt(p, column, row).bg) << column;
    }
  }

  void ExpectFilesIn(const std::string& relativeDir) {
    for (const StoredFile& f : SampleFiles()) {
      EXPECT_EQ(f.bytes, ReadWholeFile(PathOf(relativeDir + "/" + f.path))) << f.path;
    }
  }

  // Nothing below the work directory but what the test put there.
  void ExpectWorkUntouched(const std::vector<std::string>& expected) {
    EXPECT_EQ(expected, ListTree(PathOf("work")));
  }

  std::string installer;
  PtyProcess p;
};

TEST_F(InstallerTest, TheDestinationScreenGrowsAtItsPaceInColour) {
  Start();
  // The log area and the box grow in 63 steps of 15 ms; the first frame
  // arrives before the first step.
  ASSERT_FALSE(p.chunks.empty());
  const int64_t drawnAfterMs = p.chunks.back().atMs - p.chunks.front().atMs;
  EXPECT_GE(drawnAfterMs, 900);
  EXPECT_LT(drawnAfterMs, 5000);

  struct Expected {
    int column, row, code, fg;
  };
  const Expected cells[] = {
      {1, 1, 'E', 8},                       // the title pattern in dark grey
      {32, 3, 'P', 14},                     // "Product Installer" in yellow
      {28, 2, 223, 11},                     // the banner's underline of upper half blocks
      {14, 10, 196, 11},                    // the log area's rules
      {79, 19, 196, 11}, {16, 22, 218, 3},  // the box in cyan
      {77, 22, 191, 3},  {16, 24, 192, 3},
      {77, 24, 217, 3},  {23, 23, 176, 7},  // the field in light shade
      {21, 22, 'w', 9},                     // the label in light blue
      {19, 22, '/', 15},
  };
  for (const Expected& e : cells) {
    SCOPED_TRACE(testing::Message() << e.column << "," << e.row);
    EXPECT_EQ(e.code, CellAt(p, e.column, e.row).code);
    EXPECT_EQ(e.fg, CellAt(p, e.column, e.row).fg);
    EXPECT_EQ(0, CellAt(p, e.column, e.row).bg);
  }
  EXPECT_EQ("where to extract", TextAt(p, 21, 22, 16));
  EXPECT_EQ(17, p.screen.cursorColumn);
  EXPECT_EQ(23, p.screen.cursorRow);
  EXPECT_TRUE(p.screen.cursorVisible);
  SendKeys(p, KeyEscape);
  ExpectClosingScreen(Aborted, 1);
}

TEST_F(InstallerTest, EscapeAfterTypingAborts) {
  Start();
  SendKeys(p, "abc");
  SendKeys(p, KeyEscape);
  ExpectClosingScreen(Aborted, 1);
  ExpectWorkUntouched({".keep"});
}

TEST_F(InstallerTest, EnterOnTheEmptyFieldAborts) {
  Start();
  SendKeys(p, KeyEnter);
  ExpectClosingScreen(Aborted, 1);
  ExpectWorkUntouched({".keep"});
}

// The typed destination with and without its trailing backslash.
class ExistingDestinationTest : public InstallerTest,
                                public testing::WithParamInterface<const char*> {};

TEST_P(ExistingDestinationTest, ExtractsWithOneBackslashAdded) {
  ASSERT_EQ(0, mkdir(PathOf("dest").c_str(), 0755));
  Start();
  TypeDestination(DosPath(temp.path) + GetParam());
  // Read before the key: on a busy machine the transition it starts could
  // be under way by the time the key's own read of the output is done.
  WaitForAllDone();
  // The first status line: the end of the target path, the size, a full bar.
  const std::string target = DosPath(temp.path) + "\\dest\\README.TXT";
  EXPECT_EQ(target.substr(target.size() - 29), TextAt(p, 15, 11, 29)) << DumpScreen(p);
  EXPECT_EQ("100", TextAt(p, 44, 11, 3));
  EXPECT_EQ(112, CellAt(p, 72, 11).attribute);
  EXPECT_EQ("100%", TextAt(p, 75, 11, 4));
  // After three files and their two directories.
  ExpectLastLine(16, AllDone, 14);
  SendKeys(p, " ");
  ExpectClosingScreen("All Done!", 0);
  ExpectFilesIn("dest");
}

INSTANTIATE_TEST_SUITE_P(Typed, ExistingDestinationTest, testing::Values("\\dest", "\\dest\\"));

// Every key that agrees to the creation.
class CreateOnYesTest : public InstallerTest, public testing::WithParamInterface<const char*> {};

TEST_P(CreateOnYesTest, CreatesTheMissingNestedDirectory) {
  Start();
  TypeDestination(DosPath(temp.path) + "\\new\\sub");
  Answer(GetParam());
  FinishExtraction();
  ExpectClosingScreen("All Done!", 0);
  ExpectFilesIn("new/sub");
}

INSTANTIATE_TEST_SUITE_P(Keys, CreateOnYesTest, testing::Values("Y", "y", "J", "j", "\r"));

TEST_F(InstallerTest, DecliningTheCreationAbortsAndCreatesNothing) {
  Start();
  TypeDestination(DosPath(temp.path) + "\\new\\sub");
  Answer("n");
  ExpectClosingScreen(Aborted, 1);
  struct stat st;
  EXPECT_NE(0, stat(PathOf("new").c_str(), &st));
}

TEST_F(InstallerTest, ARelativePathIsCreatedBelowTheWorkingDirectory) {
  Start();
  TypeDestination("rel\\sub");
  Answer("y");
  FinishExtraction();
  ExpectClosingScreen("All Done!", 0);
  ExpectFilesIn("work/rel/sub");
}

TEST_F(InstallerTest, ALeadingBackslashStartsAtTheRootOfTheDrive) {
  ASSERT_EQ(0, mkdir(PathOf("rooted").c_str(), 0755));
  Start();
  TypeDestination(DosPath(temp.path).substr(2) + "\\rooted");
  FinishExtraction();
  ExpectClosingScreen("All Done!", 0);
  ExpectFilesIn("rooted");
}

// Anything of the probe's name proves its directory: a file or a FIFO in
// the typed destination, a directory above its missing part. None is opened
// (the FIFO would hold the run) or changed.
TEST_F(InstallerTest, WhatStandsUnderTheProbesNameIsProofOfItsDirectory) {
  ASSERT_TRUE(WriteWholeFile(PathOf("dest/T%E%S%T"), "mine"));
  ASSERT_EQ(0, mkdir(PathOf("dest/SUB").c_str(), 0755));
  ASSERT_EQ(0, mkfifo(PathOf("dest/SUB/T%E%S%T").c_str(), 0600));
  Start();
  TypeDestination(DosPath(temp.path) + "\\dest");
  FinishExtraction();
  ExpectClosingScreen("All Done!", 0);
  ExpectFilesIn("dest");
  EXPECT_EQ("mine", ReadWholeFile(PathOf("dest/T%E%S%T")));

  ASSERT_EQ(0, mkdir(PathOf("mid").c_str(), 0755));
  ASSERT_EQ(0, mkdir(PathOf("mid/T%E%S%T").c_str(), 0755));
  Start();
  TypeDestination(DosPath(temp.path) + "\\mid\\new");
  Answer("y");
  FinishExtraction();
  ExpectClosingScreen("All Done!", 0);
  ExpectFilesIn("mid/new");
}

TEST_F(InstallerTest, AFileInTheWayCannotBeMadeADirectory) {
  ASSERT_TRUE(WriteWholeFile(PathOf("blocker"), "x"));
  Start();
  TypeDestination(DosPath(temp.path) + "\\blocker\\sub");
  Answer("y");
  ExpectClosingScreen("Error Making directory " + DosPath(temp.path) + "\\blocker\\", 2);
  EXPECT_EQ("x", ReadWholeFile(PathOf("blocker")));
}

// An installer of another packer has no seal, so only the extraction finds
// the cut: the record it cuts is named and not made, and the run ends with
// errors.
TEST_F(InstallerTest, AnUnsealedPayloadCutInsideARecordEndsWithThatRecordSkipped) {
  std::string bytes = ReadWholeFile(installer);
  Unseal(bytes, StubSize());
  ASSERT_TRUE(WriteWholeFile(installer, bytes.substr(0, bytes.size() - 1000)));
  ASSERT_EQ(0, chmod(installer.c_str(), 0755));
  ASSERT_EQ(0, mkdir(PathOf("dest").c_str(), 0755));
  Start();
  TypeDestination(DosPath(temp.path) + "\\dest");
  ASSERT_TRUE(WaitForText(p, " Done with errors!  Press a key to continue", RunTimeoutMs))
      << DumpScreen(p);
  EXPECT_TRUE(ScreenContains(p, "BROKEN RECORD! SK")) << DumpScreen(p);
  EXPECT_NE(std::string::npos, TextAt(p, 15, 11, 29).find("README.TXT")) << DumpScreen(p);
  SendKeys(p, " ");
  ExpectClosingScreen("Install incomplete: 1 damaged or skipped", 2);
}

TEST_F(InstallerTest, APipedInputThatEndsEarlyAborts) {
  ProgramRun run;
  run.child.argv = {installer};
  run.child.workingDir = PathOf("work");
  run.stdinBytes = "abc";
  run.timeoutMs = RunTimeoutMs;
  const ProgramResult result = RunProgram(run);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(1, result.exitCode) << DescribeResult(result);
  EXPECT_NE(std::string::npos, result.out.find("Install aborted"));
  ExpectWorkUntouched({".keep"});
}

TEST_F(InstallerTest, ADamagedFileEndsWithErrorsInLightRedAndExitCode2) {
  // The first record's stored CRC no longer fits its data.
  RewriteInstaller([&](std::string& bytes) { bytes[StubSize() + 80 + 49] ^= 1; });
  ASSERT_EQ(0, mkdir(PathOf("dest").c_str(), 0755));
  Start();
  TypeDestination(DosPath(temp.path) + "\\dest");
  ASSERT_TRUE(WaitForText(p, " Done with errors!  Press a key to continue", RunTimeoutMs))
      << DumpScreen(p);
  EXPECT_EQ("CRC ERROR! BROKEN", TextAt(p, 63, 11, 17)) << DumpScreen(p);
  EXPECT_EQ(12, CellAt(p, 63, 11).fg);
  // Five status lines (three files, two directories) and the message's
  // wrapped end above it.
  ExpectLastLine(17, " Done with errors!  Press a key to continue", 12);
  EXPECT_FALSE(ScreenContains(p, "All Done!"));
  SendKeys(p, " ");
  ExpectClosingScreen("Install incomplete: 1 damaged or skipped", 2);
  ExpectFilesIn("dest");  // as written, CRC message or not
}

TEST_F(InstallerTest, ASkippedNameEndsWithErrorsAndWritesNothingOutside) {
  RewriteInstaller([&](std::string& bytes) { bytes += RecordOf("\\..\\EVIL.TXT", "evil"); });
  ASSERT_EQ(0, mkdir(PathOf("dest").c_str(), 0755));
  Start();
  TypeDestination(DosPath(temp.path) + "\\dest");
  ASSERT_TRUE(WaitForText(p, " Done with errors!  Press a key to continue", RunTimeoutMs))
      << DumpScreen(p);
  // After three files and their two directories.
  EXPECT_EQ("UNSAFE NAME! FILE", TextAt(p, 63, 16, 17)) << DumpScreen(p);
  ExpectLastLine(18, " Done with errors!  Press a key to continue", 12);
  SendKeys(p, " ");
  ExpectClosingScreen("Install incomplete: 1 damaged or skipped", 2);
  ExpectFilesIn("dest");
  EXPECT_FALSE(std::filesystem::exists(PathOf("EVIL.TXT")));
}

// What may stand in the typed destination: a directory link is followed; a
// file or a link that is not a directory cannot be made a directory.
TEST_F(InstallerTest, WhatStandsInTheTypedDestination) {
  ASSERT_EQ(0, mkdir(PathOf("real").c_str(), 0755));
  ASSERT_TRUE(WriteWholeFile(PathOf("file.txt"), "a file"));
  ASSERT_EQ(0, symlink(PathOf("real").c_str(), PathOf("dirlink").c_str()));
  ASSERT_EQ(0, symlink(PathOf("file.txt").c_str(), PathOf("filelink").c_str()));
  ASSERT_EQ(0, symlink(PathOf("nowhere").c_str(), PathOf("dangling").c_str()));

  Start();
  TypeDestination(DosPath(temp.path) + "\\dirlink\\sub");
  Answer("y");
  FinishExtraction();
  ExpectClosingScreen("All Done!", 0);
  ExpectFilesIn("real/sub");

  for (const char* blocker : {"filelink", "dangling"}) {
    SCOPED_TRACE(blocker);
    Start();
    TypeDestination(DosPath(temp.path) + "\\" + blocker + "\\sub");
    Answer("y");
    ExpectClosingScreen("Error Making directory " + DosPath(temp.path) + "\\" + blocker + "\\", 2);
  }
  EXPECT_EQ("a file", ReadWholeFile(PathOf("file.txt")));
  EXPECT_FALSE(std::filesystem::exists(PathOf("nowhere")));
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Ctrl-C wherever the installer waits or draws: the run ends at once with
// "^C" and exit code 255, the terminal as it was before.
TEST_F(InstallerTest, CtrlCEndsTheRunFromEveryScreen) {
  ASSERT_EQ(0, mkdir(PathOf("dest").c_str(), 0755));
  const struct {
    const char* what;
    std::function<void()> reach;
  } cases[] = {
      {"while the destination screen grows",
       [&] {
         ChildSetup setup;
         setup.argv = {installer};
         setup.workingDir = PathOf("work");
         p = StartInPty(setup, TerminalRows + 1);
         ASSERT_TRUE(WaitForText(p, "E2E Product", StartTimeoutMs)) << DumpScreen(p);
       }},
      {"in the line editor",
       [&] {
         Start();
         SendKeys(p, "abc");
       }},
      {"at the question",
       [&] {
         Start();
         TypeDestination(DosPath(temp.path) + "\\new");
         Answer("");
       }},
      {"after the extraction",
       [&] {
         Start();
         TypeDestination(DosPath(temp.path) + "\\dest");
         ASSERT_TRUE(WaitForText(p, AllDone, RunTimeoutMs));
       }},
      {"on the closing screen",
       [&] {
         Start();
         SendKeys(p, KeyEscape);
         ASSERT_TRUE(WaitForText(p, CreditLine1, RunTimeoutMs)) << DumpScreen(p);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.reach();
    ASSERT_FALSE(HasFatalFailure());
    const int64_t pressed = SteadyMs();
    SendKeys(p, KeyCtrlC);
    int code = -1;
    ASSERT_TRUE(WaitForExit(p, RunTimeoutMs, &code)) << DumpScreen(p);
    // Well within the growing screen's second, so not at the next screen.
    EXPECT_LT(SteadyMs() - pressed, 500);
    EXPECT_EQ(255, code);
    EXPECT_TRUE(ScreenContains(p, "^C")) << DumpScreen(p);
    EXPECT_TRUE(p.screen.cursorVisible);
    EXPECT_TRUE(TerminalCooked());
    EXPECT_FALSE(std::filesystem::exists(PathOf("new")));
  }
}

TEST_F(InstallerTest, CtrlCInTheMiddleOfALongFileEndsWithinASecondAndRemovesIt) {
  // 30000 chunks of runs: over 400 MB to write, a few hundred KB to store.
  RewriteInstaller([&](std::string& bytes) { bytes += RunRecordOf("\\HUGE.BIN", 'h', 30000); });
  ASSERT_EQ(0, mkdir(PathOf("dest").c_str(), 0755));
  ASSERT_TRUE(WriteWholeFile(PathOf("dest/HUGE.BIN"), "the old file"));
  Start();
  TypeDestination(DosPath(temp.path) + "\\dest");
  ASSERT_TRUE(WaitForText(p, "HUGE.BIN", RunTimeoutMs)) << DumpScreen(p);
  const int64_t pressed = SteadyMs();
  SendKeys(p, KeyCtrlC);
  int code = -1;
  ASSERT_TRUE(WaitForExit(p, RunTimeoutMs, &code)) << DumpScreen(p);
  EXPECT_LT(SteadyMs() - pressed, 1000);
  EXPECT_EQ(255, code);
  EXPECT_TRUE(ScreenContains(p, "^C")) << DumpScreen(p);
  EXPECT_FALSE(ScreenContains(p, "100%  ^C")) << DumpScreen(p);
  // The old file as it was, the new one gone with its temporary name.
  EXPECT_EQ("the old file", ReadWholeFile(PathOf("dest/HUGE.BIN")));
  EXPECT_EQ((std::vector<std::string>{"HUGE.BIN", "README.TXT", "SUB/", "SUB/DATA.BIN", "SUB/DEEP/",
                                      "SUB/DEEP/X.TXT"}),
            ListTree(PathOf("dest")));
}

// As a person does it: the installer started from a shell with job control,
// Ctrl-Z, the shell's prompt on a usable terminal, fg, and the installer's
// whole picture back in raw mode.
TEST_F(InstallerTest, CtrlZSuspendsWithTheTerminalRestoredAndFgRedrawsIt) {
  ChildSetup setup;
  setup.argv = {"/bin/sh", "-i"};
  setup.workingDir = PathOf("work");
  setup.environment = {"PS1=$ "};
  setup.unsetEnvironment = {"ENV"};
  p = StartInPty(setup);
  ASSERT_TRUE(WaitForText(p, "$ ", StartTimeoutMs)) << DumpScreen(p);
  SendKeys(p, installer + "\r");
  ASSERT_TRUE(WaitUntil(p, FieldReady, StartTimeoutMs)) << DumpScreen(p);
  SendKeys(p, "abc");
  ASSERT_TRUE(WaitForText(p, "abc", RunTimeoutMs));
  const size_t before = p.transcript.size();
  SendKeys(p, "\x1a");
  ASSERT_TRUE(WaitForText(p, "Stopped", RunTimeoutMs)) << DumpScreen(p);
  ASSERT_TRUE(WaitForQuiet(p, 200, RunTimeoutMs));
  const std::string ending = p.transcript.substr(before);
  EXPECT_NE(std::string::npos, ending.find("\x1b[0m")) << ending;
  EXPECT_NE(std::string::npos, ending.find("\x1b[?25h")) << ending;
  EXPECT_TRUE(p.screen.cursorVisible);
  EXPECT_TRUE(TerminalCooked());

  SendKeys(p, "fg\r");
  ASSERT_TRUE(WaitUntil(
      p,
      [](const TerminalScreen& s) {
        return !ScreenContains(s, "Stopped") && FieldReady(s) && TextAt(s, 17, 23, 3) == "abc";
      },
      RunTimeoutMs))
      << DumpScreen(p);
  EXPECT_EQ("E2E Product", TextAt(p, 1, 1, 11));
  EXPECT_EQ(8, CellAt(p, 1, 1).fg);
  EXPECT_EQ(20, p.screen.cursorColumn);
  EXPECT_EQ(23, p.screen.cursorRow);
  EXPECT_FALSE(TerminalCooked());
  // Still the same run: the editor takes keys, and Escape ends it.
  SendKeys(p, KeyEscape);
  ASSERT_TRUE(WaitForText(p, Aborted, RunTimeoutMs)) << DumpScreen(p);
  ASSERT_TRUE(WaitForText(p, "$ ", RunTimeoutMs));
  SendKeys(p, "exit\r");
  int code = -1;
  ASSERT_TRUE(WaitForExit(p, RunTimeoutMs, &code)) << DumpScreen(p);
  EXPECT_EQ(1, code);  // the shell's: the installer's own, given up
}

}  // namespace
