// The Windows installer, built by zerith-pack from the Windows stub, run under
// wine in a pseudo-terminal with keys typed as a person types them: the same
// screens as the Linux installer cell by cell, an install on wine's drive C,
// the endings with their exit codes, the break key, windows too small,
// scripted keys, a damaged installer.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "payload/format.h"
#include "support/child_process.h"
#include "support/payload_fixture.h"
#include "support/pty_harness.h"
#include "support/sample_tree.h"
#include "support/screen_compare.h"
#include "support/temp_dir.h"

namespace {

// Wine's start is part of every run.
constexpr int StartTimeoutMs = 30000;
constexpr int RunTimeoutMs = 30000;
// A screen counts as drawn when nothing more came for this long.
constexpr int QuietMs = 400;
// The break handler runs on a thread of its own, which wine starts when the
// console sees Ctrl-C; the run must end well within this.
constexpr int BreakWithinMs = 1500;

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class WindowsInstallerTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    struct stat st;
    ASSERT_EQ(0, stat(ZERITH_WINE_PREFIX "/system.reg", &st))
        << "no wine prefix at " ZERITH_WINE_PREFIX "; ctest makes it (wine_prefix_setup)";
    for (const StoredFile& f : SampleFiles()) {
      ASSERT_TRUE(WriteWholeFile(PathOf("tree/") + f.path, f.bytes));
    }
    installer = PathOf("setup.exe");
    const ProgramResult packed =
        RunProgram({ZERITH_PACK_PATH, "--title", "E2E Product", "--stub", ZERITH_WINDOWS_STUB_PATH,
                    "-o", installer, PathOf("tree")});
    ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
    ASSERT_TRUE(WriteWholeFile(PathOf("win/.keep"), ""));
  }

  static ChildSetup UnderWine(const std::string& program, const std::string& workingDir) {
    ChildSetup setup;
    setup.argv = {ZERITH_WINE_PATH, program};
    setup.workingDir = workingDir;
    setup.environment = {"WINEPREFIX=" ZERITH_WINE_PREFIX, "WINEDEBUG=-all"};
    setup.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
    return setup;
  }

  // Starts the Windows installer in the work directory, in a terminal one
  // row taller than the screen so the prompt's line is not the screen's.
  void Start(int rows = TerminalRows + 1, int columns = TerminalColumns) {
    PtyTerminal terminal;
    terminal.rows = rows;
    terminal.columns = columns;
    p = StartInPty(UnderWine(installer, PathOf("win")), terminal);
    ASSERT_EQ("", p.startError);
  }

  // The installer in the work directory with these arguments, keys from a
  // pipe and its output to another: no console, so nothing is drawn.
  ProgramResult RunWithPipedKeys(const std::string& keys,
                                 const std::vector<std::string>& args = {}) {
    ProgramRun run;
    run.child = UnderWine(installer, PathOf("win"));
    run.child.argv.insert(run.child.argv.end(), args.begin(), args.end());
    run.stdinBytes = keys;
    run.timeoutMs = RunTimeoutMs;
    return RunProgram(run);
  }

  // The installer's bytes changed and sealed again, as a packer would.
  void RewriteInstaller(const std::function<void(std::string&)>& change) {
    std::string bytes = ReadWholeFile(installer);
    change(bytes);
    Reseal(bytes, ReadWholeFile(ZERITH_WINDOWS_STUB_PATH).size());
    ASSERT_TRUE(WriteWholeFile(installer, bytes));
  }

  void StartAndWaitForTheField() {
    Start();
    ASSERT_TRUE(WaitUntil(p, FieldReady, StartTimeoutMs)) << DumpScreen(p);
    ASSERT_TRUE(WaitForQuiet(p, QuietMs, RunTimeoutMs));
  }

  void ExpectExit(int expected) {
    int code = -1;
    ASSERT_TRUE(WaitForExit(p, RunTimeoutMs, &code)) << DumpScreen(p);
    EXPECT_EQ(expected, code) << DumpScreen(p);
  }

  // The closing screen's three marked lines, the prompt's place below them.
  void ExpectClosingScreen(const std::string& message) {
    const std::string lines[3] = {CreditLine1, CreditLine2, message};
    const int colours[3] = {10, 10, 11};
    for (int row = 1; row <= 3; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(Marker, CellAt(p, 1, row).code);
      EXPECT_EQ(9, CellAt(p, 1, row).fg);
      EXPECT_EQ(lines[row - 1], TextAt(p, 3, row, static_cast<int>(lines[row - 1].size())));
      EXPECT_EQ(colours[row - 1], CellAt(p, 3, row).fg);
    }
    for (int row = 4; row <= TerminalRows; ++row) {
      EXPECT_EQ(std::string(TerminalColumns, ' '), RowText(p, row)) << row << DumpScreen(p);
    }
    EXPECT_TRUE(p.screen.cursorVisible);
    EXPECT_EQ(1, p.screen.cursorColumn);
    EXPECT_EQ(4, p.screen.cursorRow);
  }

  void ExpectFilesIn(const std::string& directory) {
    for (const StoredFile& f : SampleFiles()) {
      std::string bytes;
      EXPECT_TRUE(ReadWholeFile(directory + "/" + f.path, &bytes)) << f.path;
      EXPECT_TRUE(bytes == f.bytes)
          << f.path << ": " << bytes.size() << " bytes, not " << f.bytes.size() << " as stored";
    }
  }

  std::string installer;
  PtyProcess p;
};

// Both installers, driven with the same keys, must show the same screens.
TEST_F(WindowsInstallerTest, ShowsEveryScreenAsTheLinuxInstallerDoes) {
  const std::string linuxInstaller = PathOf("setup.run");
  const ProgramResult packed = RunProgram(
      {ZERITH_PACK_PATH, "--title", "E2E Product", "-o", linuxInstaller, PathOf("tree")});
  ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
  ASSERT_TRUE(WriteWholeFile(PathOf("linux/.keep"), ""));
  ChildSetup linuxSetup;
  linuxSetup.argv = {linuxInstaller};
  linuxSetup.workingDir = PathOf("linux");
  PtyProcess onLinux = StartInPty(linuxSetup, TerminalRows + 1);
  Start();
  ASSERT_TRUE(WaitUntil(onLinux, FieldReady, StartTimeoutMs)) << DumpScreen(onLinux);
  ASSERT_TRUE(WaitUntil(p, FieldReady, StartTimeoutMs)) << DumpScreen(p);

  // A destination relative to each one's working directory shows the same
  // status lines on both; it is typed with the editing keys, whose scan
  // codes the Windows console gives and the Linux terminal sends as escapes.
  const std::string typing = std::string("xdest\\sux") + std::string(KeyLeft) +
                             std::string(KeyDelete) + "b" + std::string(KeyHome) +
                             std::string(KeyDelete);
  const ComparedRuns runs{onLinux, "Linux", p, "Windows", QuietMs, RunTimeoutMs};
  ASSERT_NO_FATAL_FAILURE(
      ExpectSameScreensAtEachStage(runs, {{"destination screen", "", nullptr},
                                          {"destination typed and edited", typing, "dest\\sub"},
                                          {"question", std::string(KeyEnter), Question},
                                          {"extraction log", "y", AllDone}}));
  // The closing screen as each run ended it, the prompt's place included.
  SendKeys(onLinux, " ");
  SendKeys(p, " ");
  int linuxCode = -1;
  ASSERT_TRUE(WaitForExit(onLinux, RunTimeoutMs, &linuxCode));
  EXPECT_EQ(0, linuxCode);
  ExpectExit(0);
  EXPECT_EQ("", CellDifferences(onLinux, p, "Linux", "Windows"))
      << DumpScreen(onLinux) << DumpScreen(p);
  EXPECT_EQ(CursorOf(onLinux), CursorOf(p));
  ExpectClosingScreen("All Done!");
  ExpectFilesIn(PathOf("linux/dest/sub"));
  ExpectFilesIn(PathOf("win/dest/sub"));
}

// Drive letters are real: C: is wine's drive C, Z: the Linux root.
struct Drive {
  const char* name;
  const char* typed;          // a directory on the drive as the user types it
  std::string (*hostPath)();  // that directory on the host
};

void PrintTo(const Drive& drive, std::ostream* out) {
  *out << drive.name;
}

class WindowsDriveTest : public WindowsInstallerTest, public testing::WithParamInterface<Drive> {};

TEST_P(WindowsDriveTest, InstallsIntoADirectoryOnTheDrive) {
  // Unique per test, so that runs side by side stay apart.
  const std::string unique = "zerith-" + temp.path.substr(temp.path.rfind('/') + 1);
  const std::string onHost = GetParam().hostPath() + "/" + unique;
  const std::string typed = std::string(GetParam().typed) + "\\" + unique + "\\app";
  StartAndWaitForTheField();
  SendKeys(p, typed);
  SendKeys(p, KeyEnter);
  ASSERT_TRUE(WaitForText(p, Question, RunTimeoutMs)) << DumpScreen(p);
  SendKeys(p, "y");
  ASSERT_TRUE(WaitForText(p, AllDone, RunTimeoutMs)) << DumpScreen(p);
  // The first status line: the end of the target path, the size, a full bar.
  const std::string target = typed + "\\README.TXT";
  EXPECT_EQ(target.substr(target.size() - 29), TextAt(p, 15, 11, 29)) << DumpScreen(p);
  EXPECT_EQ("100", TextAt(p, 44, 11, 3));
  EXPECT_EQ(112, CellAt(p, 72, 11).attribute);
  EXPECT_EQ("100%", TextAt(p, 75, 11, 4));
  SendKeys(p, " ");
  ExpectExit(0);
  ExpectClosingScreen("All Done!");
  ExpectFilesIn(onHost + "/app");
  TempDir made{onHost};
  RemoveTempDir(made);
}

const Drive Drives[] = {
    {"C", "C:", [] { return std::string(ZERITH_WINE_PREFIX "/drive_c"); }},
    {"Z", "Z:\\tmp", [] { return std::string("/tmp"); }},
};

INSTANTIATE_TEST_SUITE_P(Drives, WindowsDriveTest, testing::ValuesIn(Drives),
                         [](const testing::TestParamInfo<Drive>& param) {
                           return std::string(param.param.name);
                         });

// Stored names reach the disk as the characters they were: valid UTF-8 (a
// Linux tree's names) as UTF-8, other bytes (another packer's names) as code
// page 437.
TEST_F(WindowsInstallerTest, KeepsNamesBeyondAscii) {
  ASSERT_TRUE(WriteWholeFile(PathOf("wide/DOCS/na\u00efve.txt"), "utf-8"));
  const ProgramResult packed = RunProgram(
      {ZERITH_PACK_PATH, "--stub", ZERITH_WINDOWS_STUB_PATH, "-o", installer, PathOf("wide")});
  ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
  RewriteInstaller([](std::string& bytes) { bytes += RecordOf("\\caf\x82.txt", "code page 437"); });
  StartAndWaitForTheField();
  SendKeys(p, "dest");
  SendKeys(p, KeyEnter);
  ASSERT_TRUE(WaitForText(p, Question, RunTimeoutMs)) << DumpScreen(p);
  SendKeys(p, "y");
  ASSERT_TRUE(WaitForText(p, AllDone, RunTimeoutMs)) << DumpScreen(p);
  SendKeys(p, " ");
  ExpectExit(0);
  EXPECT_EQ((std::vector<std::string>{"DOCS/", "DOCS/na\u00efve.txt", "caf\u00e9.txt"}),
            ListTree(PathOf("win/dest")));
  EXPECT_EQ("utf-8", ReadWholeFile(PathOf("win/dest/DOCS/na\u00efve.txt")));
  EXPECT_EQ("code page 437", ReadWholeFile(PathOf("win/dest/caf\u00e9.txt")));
}

// A Linux tree's extended records: directories (an empty one too) and a
// name longer than the old records held are made; permission bits have no
// meaning here. A link is made where the system lets the installer make one
// (wine's CreateSymbolicLinkW makes nothing); one that is not there is
// reported as skipped and the run ends with errors, never as done.
TEST_F(WindowsInstallerTest, MakesDirectoriesAndLongNamesAndNeverClaimsALinkNotMade) {
  const std::string longName = "a-name-well-beyond-the-forty-bytes-of-the-old-records.txt";
  ASSERT_TRUE(WriteWholeFile(PathOf("linked/") + longName, "long"));
  ASSERT_TRUE(WriteWholeFile(PathOf("linked/lib/v1.txt"), "version 1"));
  ASSERT_EQ(0, chmod(PathOf("linked/lib/v1.txt").c_str(), 0600));
  ASSERT_EQ(0, symlink("v1.txt", PathOf("linked/lib/latest.txt").c_str()));
  ASSERT_EQ(0, mkdir(PathOf("linked/empty").c_str(), 0755));
  const ProgramResult packed = RunProgram(
      {ZERITH_PACK_PATH, "--stub", ZERITH_WINDOWS_STUB_PATH, "-o", installer, PathOf("linked")});
  ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
  StartAndWaitForTheField();
  SendKeys(p, "dest\r");
  ASSERT_TRUE(WaitForText(p, Question, RunTimeoutMs)) << DumpScreen(p);
  SendKeys(p, "y");
  ASSERT_TRUE(WaitForText(p, "Press a key to continue", RunTimeoutMs)) << DumpScreen(p);
  EXPECT_TRUE(ScreenContains(p, "<DIR>")) << DumpScreen(p);
  struct stat link;
  const bool linkMade = lstat(PathOf("win/dest/lib/latest.txt").c_str(), &link) == 0;
  if (linkMade) {
    EXPECT_EQ("version 1", ReadWholeFile(PathOf("win/dest/lib/latest.txt")));
    EXPECT_TRUE(ScreenContains(p, AllDone)) << DumpScreen(p);
  } else {
    // The message wraps at the log box's edge.
    EXPECT_TRUE(ScreenContains(p, "LINK ERROR! LINK")) << DumpScreen(p);
    EXPECT_TRUE(ScreenContains(p, " Done with errors!  Press a key to continue")) << DumpScreen(p);
  }
  SendKeys(p, " ");
  ExpectExit(linkMade ? 0 : 2);
  EXPECT_EQ("long", ReadWholeFile(PathOf("win/dest/") + longName));
  EXPECT_EQ("version 1", ReadWholeFile(PathOf("win/dest/lib/v1.txt")));
  struct stat empty;
  EXPECT_EQ(0, stat(PathOf("win/dest/empty").c_str(), &empty));
  EXPECT_TRUE(S_ISDIR(empty.st_mode));
  // No temporary name of a staged file or link stays behind.
  for (const std::string& entry : ListTree(PathOf("win/dest"))) {
    EXPECT_EQ(std::string::npos, entry.find(".zerith-")) << entry;
  }
}

// With the Windows stub the packer names its installer .exe; the installer
// lists as any other.
TEST_F(WindowsInstallerTest, PackerNamesAWindowsInstallerExe) {
  ChildSetup pack;
  pack.argv = {ZERITH_PACK_PATH, "--stub", ZERITH_WINDOWS_STUB_PATH, PathOf("tree")};
  pack.workingDir = PathOf("win");
  ProgramRun run;
  run.child = pack;
  const ProgramResult packed = RunProgram(run);
  ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
  EXPECT_EQ((std::vector<std::string>{".keep", "tree.exe"}), ListTree(PathOf("win")));
  EXPECT_EQ("MZ", ReadWholeFile(PathOf("win/tree.exe")).substr(0, 2));
  const ProgramResult listed = RunProgram({ZERITH_PACK_PATH, "--list", PathOf("win/tree.exe")});
  EXPECT_EQ(0, listed.exitCode) << DescribeResult(listed);
  EXPECT_NE(std::string::npos, listed.out.find("SUB\\DEEP\\X.TXT")) << listed.out;
}

// Every way a run ends, with its closing line and exit code.
struct Ending {
  const char* name;
  const char* inTheWay;  // made in the work directory first: "dir:PATH" or "file:PATH"
  std::string keys;
  const char* question;  // answered with answer when not null
  const char* answer;
  const char* closing;  // the closing screen's message; null: no closing screen
  const char* shown;    // text on the screen at the end
  int exitCode;
};

void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.name;
}

class WindowsEndingTest : public WindowsInstallerTest,
                          public testing::WithParamInterface<Ending> {};

TEST_P(WindowsEndingTest, EndsWithItsScreenAndExitCode) {
  const Ending& e = GetParam();
  const std::string inTheWay = e.inTheWay;
  if (inTheWay.rfind("dir:", 0) == 0) {
    ASSERT_TRUE(WriteWholeFile(PathOf("win/" + inTheWay.substr(4) + "/.keep"), ""));
  } else if (inTheWay.rfind("file:", 0) == 0) {
    ASSERT_TRUE(WriteWholeFile(PathOf("win/" + inTheWay.substr(5)), "x"));
  }
  StartAndWaitForTheField();
  SendKeys(p, e.keys);
  if (e.question != nullptr) {
    ASSERT_TRUE(WaitForText(p, e.question, RunTimeoutMs)) << DumpScreen(p);
    SendKeys(p, e.answer);
  }
  ExpectExit(e.exitCode);
  if (e.closing != nullptr) ExpectClosingScreen(e.closing);
  EXPECT_TRUE(ScreenContains(p, e.shown)) << DumpScreen(p);
}

const Ending Endings[] = {
    {"EscapeAfterTyping", "", "abc\x1b", nullptr, nullptr, Aborted, Aborted, 1},
    {"EnterOnTheEmptyField", "", "\r", nullptr, nullptr, Aborted, Aborted, 1},
    {"NoToTheQuestion", "", "new\r", Question, "n", Aborted, Aborted, 1},
    {"DirectoryThatCannotBeMade", "file:plain", "plain\\sub\r", Question, "y", nullptr,
     "Error Making directory", 2},
    // A device's name is no directory on Windows, whatever its case.
    {"DeviceName", "", "con\r", Question, "y", nullptr, "Error Making directory", 2},
    // A stored file whose name a directory already has: access denied.
    {"FileMeetsADirectory", "dir:dest/README.TXT", "dest\r", nullptr, nullptr, nullptr,
     "Runtime error 005 at 0000:0000.", 5},
};

INSTANTIATE_TEST_SUITE_P(Endings, WindowsEndingTest, testing::ValuesIn(Endings),
                         [](const testing::TestParamInfo<Ending>& param) {
                           return std::string(param.param.name);
                         });

// Ctrl-C reaches the console's handler on a thread of its own; the run ends
// at once wherever it waits or draws, with "^C" and exit code 255.
TEST_F(WindowsInstallerTest, CtrlCEndsTheRunFromEveryScreen) {
  ASSERT_TRUE(WriteWholeFile(PathOf("win/dest/.keep"), ""));
  const struct {
    const char* what;
    std::function<void()> reach;
  } cases[] = {
      {"while the destination screen grows",
       [&] {
         Start();
         ASSERT_TRUE(WaitForText(p, "E2E Product", StartTimeoutMs)) << DumpScreen(p);
       }},
      {"in the line editor",
       [&] {
         StartAndWaitForTheField();
         SendKeys(p, "abc");
       }},
      {"at the question",
       [&] {
         StartAndWaitForTheField();
         SendKeys(p, "new\r");
         ASSERT_TRUE(WaitForText(p, Question, RunTimeoutMs)) << DumpScreen(p);
       }},
      {"after the extraction",
       [&] {
         StartAndWaitForTheField();
         SendKeys(p, "dest\r");
         ASSERT_TRUE(WaitForText(p, AllDone, RunTimeoutMs)) << DumpScreen(p);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.reach();
    const int64_t pressed = SteadyMs();
    SendKeys(p, KeyCtrlC);
    ExpectExit(255);
    EXPECT_LT(SteadyMs() - pressed, BreakWithinMs);
    EXPECT_TRUE(ScreenContains(p, "^C")) << DumpScreen(p);
    EXPECT_TRUE(p.screen.cursorVisible);
    EXPECT_FALSE(ScreenContains(p, CreditLine1)) << DumpScreen(p);
  }
  EXPECT_EQ(
      (std::vector<std::string>{".keep", "dest/", "dest/.keep", "dest/README.TXT", "dest/SUB/",
                                "dest/SUB/DATA.BIN", "dest/SUB/DEEP/", "dest/SUB/DEEP/X.TXT"}),
      ListTree(PathOf("win")));
}

// The file being written is staged under a temporary name: the break in the
// middle of it leaves the old file as it was and no temporary name behind.
TEST_F(WindowsInstallerTest, CtrlCInTheMiddleOfALongFileKeepsTheOldFile) {
  // 30000 chunks of runs: over 400 MB to write, a few hundred KB to store.
  RewriteInstaller([](std::string& bytes) { bytes += RunRecordOf("\\HUGE.BIN", 'h', 30000); });
  ASSERT_TRUE(WriteWholeFile(PathOf("win/dest/HUGE.BIN"), "the old file"));
  StartAndWaitForTheField();
  SendKeys(p, "dest\r");
  ASSERT_TRUE(WaitForText(p, "HUGE.BIN", RunTimeoutMs)) << DumpScreen(p);
  const int64_t pressed = SteadyMs();
  SendKeys(p, KeyCtrlC);
  ExpectExit(255);
  EXPECT_LT(SteadyMs() - pressed, BreakWithinMs);
  EXPECT_TRUE(ScreenContains(p, "^C")) << DumpScreen(p);
  EXPECT_EQ("the old file", ReadWholeFile(PathOf("win/dest/HUGE.BIN")));
  EXPECT_EQ((std::vector<std::string>{"HUGE.BIN", "README.TXT", "SUB/", "SUB/DATA.BIN", "SUB/DEEP/",
                                      "SUB/DEEP/X.TXT"}),
            ListTree(PathOf("win/dest")));
}

TEST_F(WindowsInstallerTest, WindowTooSmallShowsAMessageAndHoldsKeysBackButEscape) {
  Start(20, 60);
  ASSERT_TRUE(WaitForText(p, "Make it larger, or press Escape to quit.", StartTimeoutMs))
      << DumpScreen(p);
  EXPECT_TRUE(ScreenContains(p, "This terminal is 60x20."));
  EXPECT_TRUE(ScreenContains(p, "The installer needs at least 80x24."));
  SendKeys(p, "abc");
  ASSERT_TRUE(WaitForQuiet(p, QuietMs, RunTimeoutMs));
  for (int row = 1; row <= 20; ++row) {
    EXPECT_EQ(std::string::npos, RowText(p, row).find("░")) << DumpScreen(p);
  }
  SendKeys(p, KeyEscape);
  ExpectExit(1);
  // What fits of the last picture stays: the closing lines.
  EXPECT_EQ(CreditLine1, TextAt(p, 3, 1, 37)) << DumpScreen(p);
  EXPECT_EQ(Aborted, TextAt(p, 3, 3, 15));
  EXPECT_FALSE(ScreenContains(p, "This terminal is"));
}

TEST_F(WindowsInstallerTest, WindowOf24RowsShowsAllButTheLastRow) {
  Start(24);
  ASSERT_TRUE(WaitUntil(p, FieldReady, StartTimeoutMs)) << DumpScreen(p);
  EXPECT_EQ(192, CellAt(p, 16, 24).code);  // the box's corner on row 24
  ASSERT_TRUE(WaitForQuiet(p, QuietMs, RunTimeoutMs));
  EXPECT_EQ("17,23", CursorOf(p));
  SendKeys(p, KeyEscape);
  ExpectExit(1);
}

// Without a console (keys from a pipe, the screen nowhere) the keys are
// decoded from the bytes, as on Linux; at their end every key is Escape. A
// file already there is replaced whole, and no temporary name stays.
TEST_F(WindowsInstallerTest, InstallsWithKeysFromAPipe) {
  ASSERT_TRUE(WriteWholeFile(PathOf("win/piped/dest/README.TXT"), std::string(5000, 'o')));
  const ProgramResult result = RunWithPipedKeys("piped\\dest\r");
  EXPECT_EQ(0, result.exitCode) << DescribeResult(result);
  ExpectFilesIn(PathOf("win/piped/dest"));
  EXPECT_EQ((std::vector<std::string>{"README.TXT", "SUB/", "SUB/DATA.BIN", "SUB/DEEP/",
                                      "SUB/DEEP/X.TXT"}),
            ListTree(PathOf("win/piped/dest")));
}

// A payload that is not the one sealed is refused before anything is drawn
// or written: one line on standard error, exit code 2.
TEST_F(WindowsInstallerTest, ADamagedInstallerIsRefusedAtTheStart) {
  std::string bytes = ReadWholeFile(installer);
  bytes[ReadWholeFile(ZERITH_WINDOWS_STUB_PATH).size() + TitleBlockSize + 100] ^= 0x20;
  ASSERT_TRUE(WriteWholeFile(installer, bytes));
  const ProgramResult result = RunWithPipedKeys("dest\r");
  EXPECT_EQ(2, result.exitCode) << DescribeResult(result);
  EXPECT_EQ(0u, result.err.rfind("Damaged installer: the payload's CRC-32 is ", 0)) << result.err;
  // One line end, LF as on Linux: the console starts a new line at it too.
  EXPECT_EQ(1, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
  EXPECT_EQ('\n', result.err.back());
  EXPECT_EQ(std::string::npos, result.err.find('\r')) << result.err;
  EXPECT_EQ("", result.out);
  EXPECT_EQ((std::vector<std::string>{".keep"}), ListTree(PathOf("win")));
}

// The command line as on Linux, with Windows paths: --target makes the
// directories it names below the current one and installs without the
// screens; a file in the way is named in the system's words.
TEST_F(WindowsInstallerTest, TargetInstallsIntoAWindowsPathWithoutTheScreens) {
  const ProgramResult result = RunWithPipedKeys("", {"--target", "out\\sub"});
  EXPECT_EQ(0, result.exitCode) << DescribeResult(result);
  EXPECT_EQ("", result.out);
  EXPECT_NE(std::string::npos, result.err.find("E2E Product: 3 files, 2 directories, 40"))
      << result.err;
  EXPECT_NE(std::string::npos, result.err.find(" bytes installed into out\\sub\n")) << result.err;
  ExpectFilesIn(PathOf("win/out/sub"));

  ASSERT_TRUE(WriteWholeFile(PathOf("win/plain"), "x"));
  const ProgramResult blocked = RunWithPipedKeys("", {"--target", "plain\\sub"});
  EXPECT_EQ(2, blocked.exitCode) << DescribeResult(blocked);
  EXPECT_EQ(0u, blocked.err.find("setup.exe: cannot create directory 'plain': ")) << blocked.err;
  EXPECT_EQ("x", ReadWholeFile(PathOf("win/plain")));
}

// Whatever stands under the probe's name (a directory, a dangling link, a
// FIFO) is never opened or followed (a FIFO would hold the run), and a file
// that an installer ended from outside left under its temporary name goes.
// No process has the number 4000000 under wine.
TEST_F(WindowsInstallerTest, TargetTakesTheProbesNameAndClearsWhatEndedRunsLeft) {
  ASSERT_EQ(0, mkdir(PathOf("win/out").c_str(), 0755));
  ASSERT_EQ(0, mkdir(PathOf("win/out/T%E%S%T").c_str(), 0755));
  ASSERT_EQ(0, mkdir(PathOf("win/out/SUB").c_str(), 0755));
  ASSERT_EQ(0, symlink("gone", PathOf("win/out/SUB/T%E%S%T").c_str()));
  ASSERT_EQ(0, mkdir(PathOf("win/out/SUB/DEEP").c_str(), 0755));
  ASSERT_EQ(0, mkfifo(PathOf("win/out/SUB/DEEP/T%E%S%T").c_str(), 0600));
  ASSERT_TRUE(WriteWholeFile(PathOf("win/out/SUB/.zerith-4000000-1"), "left"));
  ASSERT_TRUE(WriteWholeFile(PathOf("win/out/SUB/.zerith-4000000-01"), "not ours"));
  const ProgramResult result = RunWithPipedKeys("", {"--target", "out"});
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(0, result.exitCode) << DescribeResult(result);
  EXPECT_NE(std::string::npos,
            result.err.find("setup.exe: out/SUB/: removed 1 temporary file left by an installer "
                            "that was killed\n"))
      << result.err;
  ExpectFilesIn(PathOf("win/out"));
  EXPECT_EQ((std::vector<std::string>{"README.TXT", "SUB/", "SUB/.zerith-4000000-01",
                                      "SUB/DATA.BIN", "SUB/DEEP/", "SUB/DEEP/T%E%S%T",
                                      "SUB/DEEP/X.TXT", "SUB/T%E%S%T", "T%E%S%T/"}),
            ListTree(PathOf("win/out")));
}

TEST_F(WindowsInstallerTest, HelpSpeaksOfWindowsPathsAndCheckPasses) {
  const ProgramResult help = RunWithPipedKeys("", {"--help"});
  EXPECT_EQ(0, help.exitCode) << DescribeResult(help);
  EXPECT_NE(std::string::npos, help.out.find("there as a Windows path")) << help.out;
  EXPECT_NE(std::string::npos, help.out.find("--target DIR  install into DIR without the screens: "
                                             "a Windows path,\n"))
      << help.out;
  EXPECT_EQ(std::string::npos, help.out.find("Linux")) << help.out;
  const ProgramResult check = RunWithPipedKeys("", {"--check", "--quiet"});
  EXPECT_EQ(0, check.exitCode) << DescribeResult(check);
}

// The licence screen is the same code on both: the same cells at each
// stage, scrolled, then accepted into the destination screen.
TEST_F(WindowsInstallerTest, ShowsTheLicenceScreenAsTheLinuxInstallerDoes) {
  std::string licence;
  for (int i = 1; i <= 20; ++i) licence += "Clause " + std::to_string(i) + " \xe2\x94\x80 agreed\n";
  ASSERT_TRUE(WriteWholeFile(PathOf("licence.txt"), licence));
  const std::string linuxInstaller = PathOf("licensed.run");
  for (const auto& [stub, output] :
       {std::pair<std::string, std::string>{ZERITH_STUB_PATH, linuxInstaller},
        {ZERITH_WINDOWS_STUB_PATH, installer}}) {
    const ProgramResult packed =
        RunProgram({ZERITH_PACK_PATH, "--title", "E2E Product", "--stub", stub, "--license",
                    PathOf("licence.txt"), "-o", output, PathOf("tree")});
    ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
  }
  ASSERT_TRUE(WriteWholeFile(PathOf("linux/.keep"), ""));
  ChildSetup linuxSetup;
  linuxSetup.argv = {linuxInstaller};
  linuxSetup.workingDir = PathOf("linux");
  PtyProcess onLinux = StartInPty(linuxSetup, TerminalRows + 1);
  Start();
  const ComparedRuns runs{onLinux, "Linux", p, "Windows", QuietMs, RunTimeoutMs};
  ASSERT_NO_FATAL_FAILURE(
      ExpectSameScreensAtEachStage(runs, {{"licence screen", "", "lines 1-12 of 20"},
                                          {"scrolled", "\x1b[6~", "lines 9-20 of 20"},
                                          {"accepted", "y", "where to extract"}}));
  SendKeys(onLinux, KeyEscape);
  SendKeys(p, KeyEscape);
  int linuxCode = -1;
  ASSERT_TRUE(WaitForExit(onLinux, RunTimeoutMs, &linuxCode));
  EXPECT_EQ(1, linuxCode);
  ExpectExit(1);
}

// A setup command as a Windows program takes it: here another installer in
// the tree, whose --target shows the working directory and an argument with
// a blank, and whose refusal of an option repeats it as it arrived, quotes
// and backslashes included. Its exit code is the installer's.
TEST_F(WindowsInstallerTest, TheSetupCommandGetsItsArgumentsAndGivesItsExitCode) {
  std::filesystem::create_directories(PathOf("product/bin"));
  std::filesystem::copy_file(installer, PathOf("product/bin/inner.exe"));
  const std::string outer = PathOf("outer.exe");
  const ProgramResult packed =
      RunProgram({ZERITH_PACK_PATH, "--title", "Outer", "--stub", ZERITH_WINDOWS_STUB_PATH, "-o",
                  outer, PathOf("product"), "bin/inner.exe", "--target", "two words"});
  ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
  installer = outer;

  const ProgramResult done = RunWithPipedKeys("", {"--target", "out", "--quiet", "--", "--quiet"});
  EXPECT_EQ(0, done.exitCode) << DescribeResult(done);
  for (const StoredFile& f : SampleFiles()) {
    EXPECT_EQ(f.bytes, ReadWholeFile(PathOf("win/out/two words/") + f.path)) << f.path;
  }

  const std::string odd = "--x=a \"b\" c\\";
  const ProgramResult refused = RunWithPipedKeys("", {"--target", "again", "--quiet", "--", odd});
  EXPECT_EQ(2, refused.exitCode) << DescribeResult(refused);
  EXPECT_NE(std::string::npos, refused.err.find("unrecognized option '" + odd + "'"))
      << DescribeResult(refused);
}

// The settings and the checks before anything is written, with the Windows
// calls: --info shows what was stored; wine's user counts as an elevated
// administrator, so an installer for root installs.
TEST_F(WindowsInstallerTest, ShowsItsSettingsAndInstallsForRoot) {
  ASSERT_TRUE(WriteWholeFile(PathOf("LICENSE"), "Terms\n"));
  const ProgramResult packed =
      RunProgram({ZERITH_PACK_PATH, "--title", "E2E Product", "--stub", ZERITH_WINDOWS_STUB_PATH,
                  "-o", installer, "--license", PathOf("LICENSE"), "--destination", "C:\\PRODUCT",
                  "--needroot", PathOf("tree"), "README.TXT", "a b"});
  ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
  const ProgramResult info = RunWithPipedKeys("", {"--info"});
  EXPECT_EQ(0, info.exitCode) << DescribeResult(info);
  EXPECT_NE(std::string::npos, info.out.find("\nsetup: README.TXT \"a b\"\n"
                                             "licence: 6 bytes\n"
                                             "default destination: C:\\PRODUCT\n"
                                             "root: required\n"))
      << info.out;
  // The licence accepted, and no setup run: README.TXT is no program.
  const ProgramResult installed = RunWithPipedKeys("", {"--target", "out", "--accept", "--noexec"});
  EXPECT_EQ(0, installed.exitCode) << DescribeResult(installed);
  ExpectFilesIn(PathOf("win/out"));
}

// A tmpfs of 32 KiB, when this test may mount one, is too small for the
// tree. The mount must be the wine server's too, which opens the files, so
// it is one of the whole system's: a wine process that starts while the
// mounts change may fail to start, and ctest runs this test alone
// (tests/CMakeLists.txt).
using WindowsSmallDriveTest = WindowsInstallerTest;

TEST_F(WindowsSmallDriveTest, RefusesADestinationWithoutRoom) {
  ASSERT_EQ(0, mkdir(PathOf("win/small").c_str(), 0755));
  if (mount("tmpfs", PathOf("win/small").c_str(), "tmpfs", 0, "size=32k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  const ProgramResult refused = RunWithPipedKeys("", {"--target", "small\\dest"});
  umount2(PathOf("win/small").c_str(), MNT_DETACH);
  EXPECT_EQ(101, refused.exitCode) << DescribeResult(refused);
  EXPECT_NE(std::string::npos, refused.err.find("setup.exe: not enough space for 'small\\dest': "))
      << refused.err;
  EXPECT_NE(std::string::npos, refused.err.find(" bytes free")) << refused.err;
}

}  // namespace
