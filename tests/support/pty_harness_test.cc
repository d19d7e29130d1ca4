// The pseudo-terminal against small shell programs and against tmux.
#include "pty_harness.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace {

// The whole script travels as one argument to sh -c, so it needs quoting for C++ and for the
// shell, and no word splitting happens before sh reads it.
std::vector<std::string> Shell(const std::string& script) {
  return {"/bin/sh", "-c", script};
}

TEST(PtyHarness, ShowsWhatAProgramDraws) {
  // The cursor escape gives the row first, 5;10, while CellAt takes the column first, so the text
  // starts at CellAt(p, 10, 5).
  PtyProcess p = StartInPty(Shell("printf '\\033[2J\\033[5;10H\\033[1;33;44mAB\\033[0m'"));
  ASSERT_TRUE(p.startError.empty()) << p.startError;
  int exitCode = -1;
  ASSERT_TRUE(WaitForExit(p, 10000, &exitCode)) << DumpScreen(p);
  EXPECT_EQ(0, exitCode);
  EXPECT_EQ('A', CellAt(p, 10, 5).code) << DumpScreen(p);
  // The attribute is laid out as on a PC text screen, background in the high four bits. Blue
  // background is 1, giving 0x10; yellow is 6, and bold adds 8, giving 0x0e; together 0x1e. After
  // the reset the next cell is back to 7, light grey on black.
  EXPECT_EQ(0x1e, CellAt(p, 10, 5).attribute);
  EXPECT_EQ(0x1e, CellAt(p, 11, 5).attribute);
  EXPECT_EQ(7, CellAt(p, 12, 5).attribute);
  // Columns 1 to 9 are blank, A and B stand in 10 and 11, and column 12 is blank again, which is
  // also where the cursor is left.
  EXPECT_EQ("         AB ", TextAt(p, 1, 5, 12));
  EXPECT_EQ(12, p.screen.cursorColumn);
  EXPECT_FALSE(p.screen.alternateScreenUsed);
  // The printf sends 27 bytes: 4 to clear, 7 to move, 10 for the colours, 2 letters and 4 to
  // reset.
  EXPECT_GT(BytesReceived(p), 20);
  EXPECT_GE(ChunksReceived(p), 1);
}

TEST(PtyHarness, TerminalIs80By25WithXtermType) {
  // A COLUMNS or LINES inherited from the shell that runs the tests would
  // override the terminal's size in many programs.
  setenv("COLUMNS", "132", 1);
  PtyProcess p = StartInPty(Shell("stty size; echo \"$TERM\"; echo \"[$COLUMNS$LINES]\""));
  // The child already has its environment by now. Unsetting before the first ASSERT matters, since
  // one that fails leaves the test and would leak the value into later tests.
  unsetenv("COLUMNS");
  ASSERT_TRUE(WaitForExit(p, 10000)) << DumpScreen(p);
  // stty prints rows before columns. The blank after the number shows that nothing follows it, so
  // a width of 800 would not pass.
  EXPECT_EQ("25 80 ", TextAt(p, 1, 1, 6)) << DumpScreen(p);
  EXPECT_EQ("xterm-256color ", TextAt(p, 1, 2, 15));
  // Both variables expand to nothing in the child although COLUMNS was 132 in this process.
  EXPECT_EQ("[] ", TextAt(p, 1, 3, 3));
}

TEST(PtyHarness, TerminalOfAnySizeAndResized) {
  ChildSetup setup;
  // The read holds the program between its two stty calls, so the resize is certain to fall
  // between them.
  setup.argv = Shell("stty size; read x; stty size");
  PtyTerminal terminal;
  terminal.columns = 132;
  terminal.rows = 43;
  PtyProcess p = StartInPty(setup, terminal);
  ASSERT_TRUE(WaitForText(p, "43 132", 10000)) << DumpScreen(p);
  EXPECT_EQ(132, p.screen.columns);
  // ResizePty takes columns first, so 60, 20 is what stty later prints as "20 60". The emulated
  // screen has to change size at once, before the program writes again.
  ResizePty(p, 60, 20);
  EXPECT_EQ(20, p.screen.rows);
  SendKeys(p, KeyEnter);
  ASSERT_TRUE(WaitForExit(p, 10000)) << DumpScreen(p);
  EXPECT_TRUE(ScreenContains(p, "20 60")) << DumpScreen(p);
}

TEST(PtyHarness, LocaleIsUtf8UnlessTheTestSaysOtherwise) {
  // LC_ALL takes precedence over LANG, so an inherited one would undo the UTF-8 locale. The child
  // must see it empty.
  setenv("LC_ALL", "C", 1);
  PtyProcess utf8 = StartInPty(Shell("echo \"[$LANG][$LC_ALL]\""));
  ChildSetup latin1;
  latin1.argv = Shell("echo \"[$LANG][$TERM]\"");
  // Entries given by the test win over the harness's own LANG and TERM.
  latin1.environment = {"LANG=en_US.ISO-8859-1", "TERM=dumb"};
  PtyProcess other = StartInPty(latin1);
  // Both children were started while LC_ALL was set, so it is cleared only after the second start.
  unsetenv("LC_ALL");
  ASSERT_TRUE(WaitForExit(utf8, 10000)) << DumpScreen(utf8);
  ASSERT_TRUE(WaitForExit(other, 10000)) << DumpScreen(other);
  EXPECT_TRUE(ScreenContains(utf8, "[C.UTF-8][]")) << DumpScreen(utf8);
  EXPECT_TRUE(ScreenContains(other, "[en_US.ISO-8859-1][dumb]")) << DumpScreen(other);
}

TEST(PtyHarness, WorkingDirectoryAndEnvironment) {
  TempDir dir = MakeTempDir("pty-cwd");
  ASSERT_FALSE(dir.path.empty());
  PtyProcess p = StartInPty(Shell("pwd; echo \"$ZERITH_X\""), dir.path, {"ZERITH_X=forty-two"});
  ASSERT_TRUE(WaitForExit(p, 10000)) << DumpScreen(p);
  // One cell more than the path is read, so that a longer path with the same beginning would fail.
  EXPECT_EQ(dir.path + " ", TextAt(p, 1, 1, static_cast<int>(dir.path.size()) + 1));
  EXPECT_EQ("forty-two ", TextAt(p, 1, 2, 10));
  RemoveTempDir(dir);
}

TEST(PtyHarness, KeysReachTheProgramUnchanged) {
  struct Case {
    // Each case is exactly eight bytes long, because head -c 8 ends only once it has that many. A
    // shorter one would run into the timeout.
    std::string keys;
    // The first two cases differ only here: pausing while typing must not change the bytes that
    // arrive.
    int delayMs;
    const char* hex;
  } cases[] = {
      {"C:\\tmp\\x", 0, "43 3a 5c 74 6d 70 5c 78"},
      {"C:\\tmp\\x", 5, "43 3a 5c 74 6d 70 5c 78"},
      {std::string(KeyUp) + std::string(KeyLeft) + "\r\x7f", 0, "1b 5b 41 1b 5b 44 0d 7f"},
      {std::string(KeyDelete) + "\u2500\x03", 5, "1b 5b 33 7e e2 94 80 03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys) + " delay " + std::to_string(c.delayMs));
    // Raw mode stops the terminal driver from turning \r into a newline, erasing on 0x7f or
    // raising an interrupt on 0x03. "ready" is printed after stty, so waiting for it keeps keys
    // from arriving while the old mode still holds.
    PtyProcess p = StartInPty(Shell("stty raw -echo; echo ready; head -c 8 | od -An -tx1"));
    ASSERT_TRUE(WaitForText(p, "ready", 10000)) << DumpScreen(p);
    SendKeys(p, c.keys, c.delayMs);
    int exitCode = -1;
    ASSERT_TRUE(WaitForExit(p, 10000, &exitCode)) << DumpScreen(p);
    EXPECT_EQ(0, exitCode);
    EXPECT_TRUE(ScreenContains(p, c.hex)) << DumpScreen(p);
  }
}

TEST(PtyHarness, SplitsKeysAtSequenceBoundaries) {
  std::string keys =
      std::string("a") + std::string(KeyUp) + "\u2591" + std::string(KeyDelete) + "\x1bOH" + "\r";
  // The arrow, the three-byte UTF-8 character, the Delete sequence and the ESC O form must each
  // stay in one piece, since a program may read a sequence cut in two as separate keys.
  std::vector<std::string_view> expected = {"a", KeyUp, "\u2591", KeyDelete, "\x1bOH", "\r"};
  EXPECT_EQ(expected, SplitKeys(keys));
  // ESC followed by a letter that opens no sequence counts as two keys.
  EXPECT_EQ(std::vector<std::string_view>({"\x1b", "x"}), SplitKeys("\x1bx"));
}

TEST(PtyHarness, ExitCodesAndSignals) {
  struct Case {
    std::vector<std::string> argv;
    int exitCode;
  } cases[] = {
      {{"/bin/true"}, 0},
      {Shell("exit 3"), 3},
      {Shell("kill -TERM $$"), 128 + SIGTERM},
      {{"/nonexistent/program"}, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    PtyProcess p = StartInPty(c.argv);
    int exitCode = -1;
    ASSERT_TRUE(WaitForExit(p, 10000, &exitCode)) << DumpScreen(p);
    EXPECT_EQ(c.exitCode, exitCode);
    // A start error belongs to the 127 case alone; a program that ran and then failed or was
    // killed must not have one.
    EXPECT_EQ(c.exitCode == 127, !p.startError.empty()) << p.startError;
  }
}

TEST(PtyHarness, WaitsOnAProgramThatNeverStartedReturnAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  // An empty setup has no argv, so there is nothing to run.
  PtyProcess p = StartInPty(ChildSetup{});
  EXPECT_EQ("no program given", p.startError);
  EXPECT_FALSE(WaitForText(p, "anything", 20000));
  EXPECT_FALSE(WaitUntil(
      p, [](const TerminalScreen&) { return false; }, 20000));
  EXPECT_FALSE(WaitForExit(p, 20000));
  SendKeys(p, "typed into nothing");
  // The three waits allow 20 seconds each, so finishing within 5 shows that none of them sat out
  // its timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(std::string::npos, DumpScreen(p).find("not started: no program given"));
}

// Run only by the next test, in a program of its own: a helper's ASSERT that
// fails ends the test there, as this program's main makes it.
void StartOrFail(PtyProcess& p) {
  p = StartInPty(ChildSetup{});
  // By itself ASSERT_EQ only returns from this function and lets the caller go on, which is why
  // the caller prints a second marker.
  ASSERT_EQ("", p.startError) << "marker: the helper failed";
}

// The DISABLED_ prefix keeps this deliberate failure out of ordinary runs; the next test switches
// it on in a child process.
TEST(FatalFailure, DISABLED_InAHelperEndsTheTest) {
  PtyProcess p;
  StartOrFail(p);
  std::printf("marker: the test ran on\n");
  WaitForText(p, "never", 20000);
}

TEST(FatalFailure, InAHelperEndsTheTestAtOnce) {
  // The link names the running test program, so the child is the same binary wherever it was
  // built.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  // The filter picks the one disabled test. Without it the child would run this test too and start
  // itself again and again.
  const ProgramResult result =
      RunProgram({self, "--gtest_also_run_disabled_tests",
                  "--gtest_filter=FatalFailure.DISABLED_InAHelperEndsTheTest"},
                 "", 10000);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(1, result.exitCode) << DescribeResult(result);
  EXPECT_NE(std::string::npos, result.out.find("marker: the helper failed")) << result.out;
  // The marker after the helper call must be missing: finding it would mean the test body went on
  // after the failed ASSERT.
  EXPECT_EQ(std::string::npos, result.out.find("marker: the test ran on")) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("[  FAILED  ] FatalFailure.")) << result.out;
}

TEST(PtyHarness, WaitsTimeOutWhileTheProgramRuns) {
  PtyProcess p = StartInPty(Shell("echo started; sleep 30"));
  EXPECT_TRUE(WaitForText(p, "started", 10000)) << DumpScreen(p);
  EXPECT_FALSE(WaitForText(p, "never shown", 200));
  EXPECT_FALSE(WaitForExit(p, 200));
  auto start = std::chrono::steady_clock::now();
  // The program still has most of its 30 seconds of sleep left, so a quick return means it was
  // killed, not waited for.
  StopPty(p);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(p.exited);
  EXPECT_EQ(SIGKILL, p.exitSignal);
}

TEST(PtyHarness, ScrollsOutputBelowTheLastRow) {
  // Thirty lines and the newline after the last need 31 rows. On 25 rows that scrolls six away, so
  // line7 is on top, line30 is in row 24 and row 25 is empty.
  PtyProcess p = StartInPty(Shell("i=1; while [ $i -le 30 ]; do echo line$i; i=$((i+1)); done"));
  ASSERT_TRUE(WaitForExit(p, 10000)) << DumpScreen(p);
  EXPECT_EQ("line7 ", TextAt(p, 1, 1, 6)) << DumpScreen(p);
  EXPECT_EQ("line30 ", TextAt(p, 1, 24, 7));
}

TEST(PtyHarness, FollowsCursorVisibilityWhileRunning) {
  PtyProcess p = StartInPty(Shell("printf '\\033[?25lhidden'; read x; printf '\\033[?25h'"));
  // The hiding escape comes before the word in the output, so once the word is on the screen the
  // escape has been handled too. The read then keeps the program there while the flag is checked.
  ASSERT_TRUE(WaitForText(p, "hidden", 10000)) << DumpScreen(p);
  EXPECT_FALSE(p.screen.cursorVisible);
  SendKeys(p, KeyEnter);
  ASSERT_TRUE(WaitForExit(p, 10000)) << DumpScreen(p);
  EXPECT_TRUE(p.screen.cursorVisible);
}

TEST(PtyHarness, CountsBytesAndSeparateWrites) {
  // The sleeps keep the three writes apart, so they arrive as chunks of 1, 2 and 1 bytes instead
  // of running together.
  PtyProcess p = StartInPty(Shell("printf a; sleep 0.2; printf bc; sleep 0.2; printf d"));
  ASSERT_TRUE(WaitForExit(p, 10000)) << DumpScreen(p);
  EXPECT_EQ("abcd", p.transcript);
  EXPECT_EQ(4, BytesReceived(p));
  ASSERT_EQ(3, ChunksReceived(p));
  EXPECT_EQ(2, p.chunks[1].bytes);
  // Two sleeps of 0.2 seconds lie between the first and last chunk; 300 ms leaves slack for late
  // reads.
  EXPECT_GE(p.chunks[2].atMs - p.chunks[0].atMs, 300);
}

TEST(PtyHarness, QuietMeansNoOutputForAWhile) {
  PtyProcess p = StartInPty(Shell("printf first; sleep 0.6; printf second; sleep 30"));
  ASSERT_TRUE(WaitForText(p, "first", 10000)) << DumpScreen(p);
  // A quiet of 200 ms fits into the 600 ms gap, so the wait ends before "second" is written.
  EXPECT_TRUE(WaitForQuiet(p, 200, 10000));
  EXPECT_FALSE(ScreenContains(p, "second")) << DumpScreen(p);
  EXPECT_TRUE(WaitForText(p, "second", 10000)) << DumpScreen(p);

  // A dot about every 50 ms never leaves a gap of 500 ms, so this wait has to run into its
  // one-second limit.
  PtyProcess busy = StartInPty(Shell("while :; do printf .; sleep 0.05; done"));
  EXPECT_FALSE(WaitForQuiet(busy, 500, 1000)) << DumpScreen(busy);
  EXPECT_GE(ChunksReceived(busy), 5);
}

// What the pseudo-terminal grid holds for a picture must match what tmux, a
// real terminal, holds for the same bytes. tmux's capture leaves out cells
// cleared in a background colour, so the picture colours written cells only
// (-N keeps written spaces at a row's end).
TEST(PtyHarness, AgreesWithTmux) {
  if (access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
  // END is drawn last, in the bottom row, so a capture that holds it holds the whole picture.
  // "wrapped" starts at column 78 and must continue in the next row.
  const std::string picture =
      "printf '\\033[2J\\033[H\\033[1;33;44m Title \\033[0m\\033[3;5H\\033[31mred\\033[32m green"
      "\\033[0m\\033[5;1H\\033[97;41mbright\\033[0m \\033[5mblink\\033[25m\\033[7;10H"
      "\\342\\224\\200\\342\\226\\221\\342\\226\\240 \\033[36;47mcyan\\033[0m"
      "\\033[9;78Hwrapped\\033[7m rev \\033[0m\\033[25;70HEND'";
  TempDir dir = MakeTempDir("tmux");
  ASSERT_FALSE(dir.path.empty());
  // tmux's status line would take one of the 25 rows from the pane.
  ASSERT_TRUE(WriteWholeFile(dir.path + "/tmux.conf", "set -g status off\n"));
  ChildSetup tmux;
  tmux.environment = {"LANG=C.UTF-8"};
  tmux.unsetEnvironment = {"TMUX"};
  auto runTmux = [&](std::vector<std::string> args) {
    ProgramRun run;
    run.child = tmux;
    // A socket and configuration of its own keep this server apart from any the user runs, which
    // kill-server would otherwise end.
    run.child.argv = {"tmux", "-S", dir.path + "/socket", "-f", dir.path + "/tmux.conf"};
    run.child.argv.insert(run.child.argv.end(), args.begin(), args.end());
    run.timeoutMs = 10000;
    return RunProgram(run);
  };
  ProgramResult started =
      runTmux({"new-session", "-d", "-x", "80", "-y", "25", "sh", "-c", picture + "; sleep 30"});
  ASSERT_TRUE(started.exited && started.exitCode == 0) << DescribeResult(started);
  std::string capture;
  for (int attempt = 0; attempt < 100 && capture.find("END") == std::string::npos; ++attempt) {
    usleep(50000);
    capture = runTmux({"capture-pane", "-N", "-e", "-p"}).out;
  }
  // The server and directory go before the ASSERT below, so a failed capture leaves neither
  // behind.
  runTmux({"kill-server"});
  RemoveTempDir(dir);
  ASSERT_NE(std::string::npos, capture.find("END")) << capture;

  // The capture is one line per row with its colours; as a terminal reads it,
  // each line break is a carriage return and line feed, with none after row 25.
  while (!capture.empty() && capture.back() == '\n') capture.pop_back();
  std::string asTyped;
  for (char c : capture) asTyped += c == '\n' ? std::string("\r\n") : std::string(1, c);
  TerminalScreen tmuxScreen;
  FeedTerminal(tmuxScreen, asTyped);

  PtyProcess p = StartInPty(Shell(picture));
  ASSERT_TRUE(WaitForExit(p, 10000)) << DumpScreen(p);
  for (int row = 1; row <= TerminalRows; ++row) {
    for (int column = 1; column <= TerminalColumns; ++column) {
      CellView ours = CellAt(p, column, row);
      CellView theirs = CellAt(tmuxScreen, column, row);
      if (ours.codePoint != theirs.codePoint || ours.attribute != theirs.attribute) {
        ADD_FAILURE() << "cell (" << column << ", " << row << ") differs\nharness:" << DumpScreen(p)
                      << "tmux:\n"
                      << DumpScreen(tmuxScreen);
        // One difference is enough, as the message already shows both screens whole.
        return;
      }
    }
  }
  EXPECT_EQ("pped rev ", TextAt(p, 1, 10, 9)) << "the word at column 78 wrapped";
  // Column 6 is the r of "rev"; reversing the default 0x07 swaps its halves to 0x70.
  EXPECT_EQ(0x70, CellAt(p, 6, 10).attribute) << "reverse video";
}

}  // namespace
