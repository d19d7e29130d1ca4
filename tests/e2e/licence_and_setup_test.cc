// What a vendor adds to an installer with zerith-pack: a licence the user
// accepts on a screen of its own or with --accept, and a setup command run
// after a complete install with its stored arguments and those after "--".
// The setup script here records what it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "payload/format.h"
#include "support/child_process.h"
#include "support/payload_fixture.h"
#include "support/pty_harness.h"
#include "support/sample_tree.h"
#include "support/temp_dir.h"

namespace {

constexpr int StartTimeoutMs = 10000;
constexpr int RunTimeoutMs = 20000;
constexpr size_t npos = std::string::npos;

const char SetupScript[] =
    "#!/bin/sh\n"
    "{\n"
    "  printf 'cwd=%s\\n' \"$(pwd)\"\n"
    "  printf 'installer=%s\\n' \"$ZERITH_INSTALLER\"\n"
    "  printf 'destination=%s\\n' \"$ZERITH_DESTINATION\"\n"
    "  for a in \"$@\"; do printf 'arg=[%s]\\n' \"$a\"; done\n"
    "} > \"$SETUP_LOG\"\n"
    "[ -n \"$SETUP_SIGNAL\" ] && kill -s \"$SETUP_SIGNAL\" $$\n"
    "exit \"${SETUP_EXIT:-0}\"\n";

// The stored arguments: blanks, quotes, a semicolon, what a shell would expand.
const std::vector<std::string> StoredArguments = {"two words", "say \"hi\"", "a;b", "$HOME"};
const char* const LicenceQuestion = "Do you accept the licence? [y/n] ";

// 30 numbered lines, one too long for a row, one with a letter of code page 437.
std::string LicenceText() {
  std::string text = "Caf\xc3\xa9 licence\n";
  for (int i = 2; i <= 30; ++i) text += "Term " + std::to_string(i) + " of the licence.\n";
  return text;
}

class LicenceAndSetupTest : public TempDirTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
    ASSERT_TRUE(WriteWholeFile(PathOf("tree/README.TXT"), "read me\n"));
    ASSERT_TRUE(WriteWholeFile(PathOf("tree/bin/setup.sh"), SetupScript));
    ASSERT_EQ(0, chmod(PathOf("tree/bin/setup.sh").c_str(), 0755));
    ASSERT_TRUE(WriteWholeFile(PathOf("licence.txt"), LicenceText()));
    licensed = Pack("licensed", {"--license", PathOf("licence.txt")});
    plain = Pack("plain", {});
    ASSERT_EQ(0, mkdir(PathOf("work").c_str(), 0755));
  }

  std::string Pack(const std::string& name, std::vector<std::string> options) {
    std::vector<std::string> argv = {ZERITH_PACK_PATH, "--title", "Setup Product", "-o",
                                     PathOf(name)};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(PathOf("tree"));
    argv.push_back("bin/setup.sh");
    argv.insert(argv.end(), StoredArguments.begin(), StoredArguments.end());
    const ProgramResult packed = RunProgram(argv);
    EXPECT_EQ(0, packed.exitCode) << DescribeResult(packed);
    return PathOf(name);
  }

  std::vector<std::string> Environment(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> environment = {"SETUP_LOG=" + PathOf("setup.log")};
    environment.insert(environment.end(), more.begin(), more.end());
    return environment;
  }

  ProgramResult Run(const std::string& installer, const std::vector<std::string>& args,
                    const std::vector<std::string>& environment = {}) {
    ProgramRun run;
    run.child.argv = {installer};
    run.child.argv.insert(run.child.argv.end(), args.begin(), args.end());
    run.child.workingDir = PathOf("work");
    run.child.environment = Environment(environment);
    run.timeoutMs = RunTimeoutMs;
    return RunProgram(run);
  }

  // What the setup script wrote: its working directory, the two variables
  // (absolute paths) and its arguments.
  void ExpectRecorded(const std::string& installer, const std::string& destination,
                      const std::vector<std::string>& extra) {
    const std::string where = std::filesystem::canonical(destination).string();
    std::string log = "cwd=" + where +
                      "\ninstaller=" + std::filesystem::canonical(installer).string() +
                      "\ndestination=" + where + "\n";
    for (const std::string& a : StoredArguments) log += "arg=[" + a + "]\n";
    for (const std::string& a : extra) log += "arg=[" + a + "]\n";
    EXPECT_EQ(log, ReadWholeFile(PathOf("setup.log")));
  }

  bool SetupRan() const { return std::filesystem::exists(PathOf("setup.log")); }

  void Rewrite(const std::string& installer, const std::function<void(std::string&)>& change) {
    std::string bytes = ReadWholeFile(installer);
    change(bytes);
    Reseal(bytes, ReadWholeFile(ZERITH_STUB_PATH).size());
    ASSERT_TRUE(WriteWholeFile(installer, bytes));
    ASSERT_EQ(0, chmod(installer.c_str(), 0755));
  }

  std::string licensed, plain;
};

TEST_F(LicenceAndSetupTest, TargetRunsTheSetupInTheDestinationWithEveryArgument) {
  const std::vector<std::string> extra = {"--more", "with blank", "'single'", "", "--"};
  std::vector<std::string> args = {"--target", "out", "--accept", "--"};
  args.insert(args.end(), extra.begin(), extra.end());
  const ProgramResult result = Run(licensed, args);
  EXPECT_EQ(0, result.exitCode) << DescribeResult(result);
  ExpectRecorded(licensed, PathOf("work/out"), extra);
  // The summary comes before the setup runs.
  EXPECT_NE(npos, result.err.find("Setup Product: 2 files, 1 directory, ")) << result.err;
  EXPECT_EQ("read me\n", ReadWholeFile(PathOf("work/out/README.TXT")));
}

TEST_F(LicenceAndSetupTest, TheSetupsExitStatusIsTheInstallers) {
  const struct {
    std::vector<std::string> environment;
    int exitCode;
    int signal;
  } cases[] = {
      {{}, 0, 0},
      {{"SETUP_EXIT=7"}, 7, 0},
      {{"SETUP_EXIT=255"}, 255, 0},
      // The script takes the installer's place: its parent sees the signal.
      {{"SETUP_SIGNAL=TERM"}, -1, SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exitCode);
    std::filesystem::remove_all(PathOf("work/out"));
    // Without a licence nothing needs accepting.
    const ProgramResult result = Run(plain, {"--target", "out"}, c.environment);
    EXPECT_EQ(c.exitCode, result.exitCode) << DescribeResult(result);
    EXPECT_EQ(c.signal, result.signal) << DescribeResult(result);
    ExpectRecorded(plain, PathOf("work/out"), {});
  }
}

// Only a complete install runs it: not one with a damaged or a skipped
// entry, and not when --noexec asks to install without it.
TEST_F(LicenceAndSetupTest, TheSetupRunsOnlyAfterACompleteInstall) {
  const std::string damaged = PathOf("damaged"), skipped = PathOf("skipped");
  std::filesystem::copy_file(plain, damaged);
  std::filesystem::copy_file(plain, skipped);
  Rewrite(damaged, [](std::string& bytes) {
    bytes += HeaderOf("\\BAD.TXT", CrcOf("x") ^ 1, 1) + DataChunk("x") + EndMark;
  });
  Rewrite(skipped, [](std::string& bytes) { bytes += RecordOf("\\..\\EVIL.TXT", "evil"); });
  const struct {
    std::string installer;
    std::vector<std::string> args;
    int exitCode;
    const char* line;
  } cases[] = {
      {damaged, {"--target", "out"}, 2, "CRC ERROR! BROKEN ARGIVE"},
      {skipped, {"--target", "out"}, 2, "install incomplete: 1 of 4 entries damaged or skipped"},
      {plain, {"--target", "out", "--noexec", "--", "x"}, 0, "Setup Product: 2 files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::filesystem::remove_all(PathOf("work/out"));
    const ProgramResult result = Run(c.installer, c.args);
    EXPECT_EQ(c.exitCode, result.exitCode) << DescribeResult(result);
    EXPECT_NE(npos, result.err.find(c.line)) << result.err;
    EXPECT_EQ("read me\n", ReadWholeFile(PathOf("work/out/README.TXT")));
    EXPECT_FALSE(SetupRan());
  }
}

TEST_F(LicenceAndSetupTest, TargetRefusesAnUnacceptedLicenceBeforeWritingAnything) {
  const ProgramResult result = Run(licensed, {"--target", "out", "--", "x"});
  EXPECT_EQ(2, result.exitCode) << DescribeResult(result);
  EXPECT_EQ("licensed: the licence must be accepted: read it with --license, then give --accept\n",
            result.err);
  EXPECT_EQ("", result.out);
  EXPECT_FALSE(std::filesystem::exists(PathOf("work/out")));
  EXPECT_FALSE(SetupRan());
}

TEST_F(LicenceAndSetupTest, LicensePrintsTheTextAsTheTerminalShowsIt) {
  const ProgramResult result = Run(licensed, {"--license"});
  EXPECT_EQ(0, result.exitCode) << DescribeResult(result);
  EXPECT_EQ(LicenceText(), result.out);
  EXPECT_EQ("", result.err);

  // A code below 32 (the arrow U+2190 is code 27, the terminal's escape) and
  // a backslash before "x" are escaped, as in listings; a last line without
  // its end gets one.
  ASSERT_TRUE(WriteWholeFile(PathOf("odd.txt"), "\xe2\x86\x90[2J \\x41 \\y\nend"));
  const std::string odd = Pack("odd", {"--license", PathOf("odd.txt")});
  const ProgramResult shown = Run(odd, {"--license"});
  EXPECT_EQ(0, shown.exitCode) << DescribeResult(shown);
  EXPECT_EQ("\\x1b[2J \\x5cx41 \\y\nend\n", shown.out);

  // Nothing to print: nothing on standard output, and a line saying why.
  const ProgramResult none = Run(plain, {"--license"});
  EXPECT_EQ(0, none.exitCode) << DescribeResult(none);
  EXPECT_EQ("", none.out);
  EXPECT_EQ("plain: this installer has no licence\n", none.err);
}

TEST_F(LicenceAndSetupTest, ASetupThatCannotRunIsNamedWithTheShellsStatus) {
  ASSERT_EQ(0, chmod(PathOf("tree/bin/setup.sh").c_str(), 0644));
  const std::string stuck = Pack("stuck", {});
  const ProgramResult result = Run(stuck, {"--target", "out", "--quiet"});
  EXPECT_EQ(126, result.exitCode) << DescribeResult(result);
  EXPECT_EQ("stuck: cannot run the setup command 'bin/setup.sh': Permission denied\n", result.err);
  EXPECT_EQ("read me\n", ReadWholeFile(PathOf("work/out/README.TXT")));
}

// The screens' run, in a terminal as a person uses it.
class LicenceScreenRunTest : public LicenceAndSetupTest {
 protected:
  void Start(const std::string& installer, const std::vector<std::string>& args,
             const std::vector<std::string>& environment = {}) {
    ChildSetup setup;
    setup.argv = {installer};
    setup.argv.insert(setup.argv.end(), args.begin(), args.end());
    setup.workingDir = PathOf("work");
    setup.environment = Environment(environment);
    p = StartInPty(setup, TerminalRows + 1);
    ASSERT_EQ("", p.startError);
  }

  void WaitForLicence() {
    ASSERT_TRUE(WaitUntil(
        p, [](const TerminalScreen& s) { return RowText(s, 23).find(LicenceQuestion) != npos; },
        StartTimeoutMs))
        << DumpScreen(p);
  }

  void WaitForField() { ASSERT_TRUE(WaitUntil(p, FieldReady, StartTimeoutMs)) << DumpScreen(p); }

  // The credits and the message on the closing screen, and the exit code.
  void ExpectClosing(const std::string& message, int exitCode) {
    int code = -1;
    ASSERT_TRUE(WaitForExit(p, RunTimeoutMs, &code)) << DumpScreen(p);
    EXPECT_EQ(exitCode, code);
    EXPECT_EQ(CreditLine1, TextAt(p, 3, 1, static_cast<int>(std::strlen(CreditLine1))));
    EXPECT_EQ(message, TextAt(p, 3, 3, static_cast<int>(message.size()))) << DumpScreen(p);
    EXPECT_EQ(11, CellAt(p, 3, 3).fg);
  }

  PtyProcess p;
};

TEST_F(LicenceScreenRunTest, TheLicenceScreenScrollsAndItsNoIsTheAbortedEnding) {
  Start(licensed, {"--", "x"});
  WaitForLicence();
  struct Expected {
    int column, row, code, fg;
  } cells[] = {
      {1, 1, 'S', 8},                        // the title pattern in dark grey
      {1, 7, 196, 11},                       // the rules in light cyan
      {80, 20, 196, 11}, {4, 7, '/', 15},    // the label, slashes in white, its text in light blue
      {6, 7, 'l', 9},    {2, 8, 'C', 7},     // the text in light grey
      {5, 8, 130, 7},                        // e acute, code page 437's 130
      {16, 22, 218, 3},                      // the field's box in cyan
      {77, 24, 217, 3},  {17, 23, 'D', 15},  // the question in white
      {6, 20, 24, 9},                        // the keys: arrows up and down
  };
  for (const Expected& e : cells) {
    SCOPED_TRACE(testing::Message() << e.column << "," << e.row);
    EXPECT_EQ(e.code, CellAt(p, e.column, e.row).code);
    EXPECT_EQ(e.fg, CellAt(p, e.column, e.row).fg);
    EXPECT_EQ(0, CellAt(p, e.column, e.row).bg);
  }
  EXPECT_EQ("licence", TextAt(p, 6, 7, 7));
  EXPECT_EQ("Term 12 of the licence.", TextAt(p, 2, 19, 23));
  EXPECT_EQ("lines 1-12 of 30", TextAt(p, 60, 20, 16));
  EXPECT_EQ(17 + static_cast<int>(std::strlen(LicenceQuestion)), p.screen.cursorColumn);
  EXPECT_EQ(23, p.screen.cursorRow);
  EXPECT_TRUE(p.screen.cursorVisible);

  // A page down, a row down; at the end the last page stays; Enter is no
  // answer.
  SendKeys(p, "\x1b[6~");
  SendKeys(p, std::string(KeyDown));
  ASSERT_TRUE(WaitForText(p, "lines 14-25 of 30", RunTimeoutMs)) << DumpScreen(p);
  EXPECT_EQ("Term 14 of the licence.", TextAt(p, 2, 8, 23));
  SendKeys(p, "\x1b[6~");
  SendKeys(p, std::string(KeyEnter));
  ASSERT_TRUE(WaitForText(p, "lines 19-30 of 30", RunTimeoutMs)) << DumpScreen(p);
  EXPECT_EQ("Term 30 of the licence.", TextAt(p, 2, 19, 23));
  SendKeys(p, std::string(KeyUp));
  ASSERT_TRUE(WaitForText(p, "lines 18-29 of 30", RunTimeoutMs)) << DumpScreen(p);

  SendKeys(p, "n");
  ExpectClosing(Aborted, 1);
  EXPECT_EQ((std::vector<std::string>{}), ListTree(PathOf("work")));
  EXPECT_FALSE(SetupRan());
}

TEST_F(LicenceScreenRunTest, EscapeAtTheLicenceAbortsAndBreakEndsWith255) {
  Start(licensed, {});
  WaitForLicence();
  SendKeys(p, KeyEscape);
  ExpectClosing(Aborted, 1);

  Start(licensed, {});
  WaitForLicence();
  SendKeys(p, KeyCtrlC);
  int code = -1;
  ASSERT_TRUE(WaitForExit(p, RunTimeoutMs, &code)) << DumpScreen(p);
  EXPECT_EQ(255, code);
  EXPECT_EQ((std::vector<std::string>{}), ListTree(PathOf("work")));
}

// Accepted, installed, the key after "All Done!", the closing screen, and
// then the setup in the destination with the arguments after "--"; its exit
// status is the installer's.
TEST_F(LicenceScreenRunTest, AcceptedTheInstallEndsInTheSetupCommand) {
  ASSERT_EQ(0, mkdir(PathOf("dest").c_str(), 0755));
  Start(licensed, {"--", "after", "two words"}, {"SETUP_EXIT=3"});
  WaitForLicence();
  SendKeys(p, "y");
  WaitForField();
  EXPECT_EQ("where to extract", TextAt(p, 21, 22, 16));
  SendKeys(p, DosPath(temp.path) + "\\dest");
  SendKeys(p, KeyEnter);
  ASSERT_TRUE(WaitForText(p, AllDone, RunTimeoutMs)) << DumpScreen(p);
  EXPECT_FALSE(SetupRan());
  SendKeys(p, " ");
  ExpectClosing("All Done!", 3);
  ExpectRecorded(licensed, PathOf("dest"), {"after", "two words"});
  termios mode{};
  ASSERT_EQ(0, tcgetattr(p.masterFd, &mode));
  EXPECT_EQ(static_cast<tcflag_t>(ICANON | ECHO), mode.c_lflag & (ICANON | ECHO));
}

// --accept leaves the licence screen out; an abort at the destination and
// --noexec run no setup.
TEST_F(LicenceScreenRunTest, AcceptGoesStraightToTheDestinationAndNoExecOrAbortRunsNothing) {
  Start(licensed, {"--accept"});
  WaitForField();
  EXPECT_EQ(npos, p.transcript.find("accept the licence"));
  SendKeys(p, KeyEscape);
  ExpectClosing(Aborted, 1);
  EXPECT_FALSE(SetupRan());

  ASSERT_EQ(0, mkdir(PathOf("dest").c_str(), 0755));
  Start(plain, {"--noexec"});
  WaitForField();
  SendKeys(p, DosPath(temp.path) + "\\dest");
  SendKeys(p, KeyEnter);
  ASSERT_TRUE(WaitForText(p, AllDone, RunTimeoutMs)) << DumpScreen(p);
  SendKeys(p, " ");
  ExpectClosing("All Done!", 0);
  EXPECT_FALSE(SetupRan());
}

}  // namespace
