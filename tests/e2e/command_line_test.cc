// The installer's own command line, on real installers built by zerith-pack:
// --target without any screen (into new, relative and existing directories,
// with no input and no terminal, on a terminal, quiet), --list against
// zerith-pack --list, --check on good, flipped and cut installers, and the
// refusals of a bad command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "payload/format.h"
#include "support/child_process.h"
#include "support/payload_fixture.h"
#include "support/pty_harness.h"
#include "support/sample_tree.h"
#include "support/temp_dir.h"

namespace {

constexpr size_t npos = std::string::npos;
// A run that hangs, for instance one that waits for input, fails its test after this long instead
// of blocking the whole suite.
constexpr int RunTimeoutMs = 20000;

// A short file, an empty one, one of three chunks and a nested one.
std::vector<StoredFile> CliFiles() {
  // The sizes add up to 100 + 0 + 40000 + 5 = 40105 bytes, and the tests below spell that sum out,
  // as well as the 39 KiB it comes to in whole KiB. A changed file here means changed summary
  // lines and progress texts there.
  return {{"README.TXT", std::string(100, 'r')},
          {"EMPTY.DAT", ""},
          {"SUB/DATA.BIN", DataOf(40000, 7)},
          {"SUB/DEEP/X.TXT", "hello"}};
}

// Compared with ListTree's result as a whole, so the order counts: a directory ends in a slash and
// stands right before what it holds.
const std::vector<std::string> SampleTree = {"EMPTY.DAT",    "README.TXT", "SUB/",
                                             "SUB/DATA.BIN", "SUB/DEEP/",  "SUB/DEEP/X.TXT"};

// Each test gets its own temporary directory with a freshly packed installer and an empty work
// directory, so what one test damages or leaves behind cannot reach the next.
class CommandLineTest : public TempDirTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp only returns from that function; without this wrapper the
    // steps below would go on with no directory to work in.
    ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
    for (const StoredFile& f : CliFiles()) {
      ASSERT_TRUE(WriteWholeFile(PathOf("tree/") + f.path, f.bytes));
    }
    // The file name matters: the installer starts its messages with it, which is where the "setup:
    // " in the expected texts comes from.
    installer = PathOf("setup");
    const ProgramResult packed =
        RunProgram({ZERITH_PACK_PATH, "--title", "CLI Product", "-o", installer, PathOf("tree")});
    ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
    // Kept empty until a test runs something in it, so that listing it afterwards shows whether
    // the installer wrote anything.
    ASSERT_EQ(0, mkdir(PathOf("work").c_str(), 0755));
  }

  // The installer with these arguments, in the work directory, standard
  // input a pipe that is closed at once. Past a file size limit, where one is
  // given, writes fail as on a full disk.
  ProgramResult Run(const std::vector<std::string>& args, const std::string& program = {},
                    uint64_t fileSizeLimit = 0) {
    ProgramRun run;
    run.child.argv = {program.empty() ? installer : program};
    run.child.argv.insert(run.child.argv.end(), args.begin(), args.end());
    run.child.workingDir = PathOf("work");
    if (fileSizeLimit != 0) {
      // Going over a file size limit raises SIGXFSZ, which by default kills the process. With the
      // signal ignored the write fails with an error instead, and the installer gets to handle it.
      run.child.limits = {{LimitKind::FileSize, fileSizeLimit}};
      run.child.ignoreFileSizeSignal = true;
    }
    run.timeoutMs = RunTimeoutMs;
    return RunProgram(run);
  }

  // The listing must match exactly, so a temporary file left behind fails this just as a missing
  // file does.
  void ExpectSampleTreeIn(const std::string& dir) {
    EXPECT_EQ(SampleTree, ListTree(dir));
    for (const StoredFile& f : CliFiles()) {
      EXPECT_EQ(f.bytes, ReadWholeFile(dir + "/" + f.path)) << f.path;
    }
  }

  // A copy of the installer with a byte inside \SUB\DATA.BIN's first chunk
  // changed, or cut short there.
  std::string Damaged(bool cut) {
    // The offset is worked out from the listing rather than fixed, so it follows the stub's size
    // and however many bytes the earlier files take up once stored.
    std::string bytes = ReadWholeFile(installer);
    // Its offset: the stub, the title block and the records listed before.
    const ProgramResult list = RunProgram({ZERITH_PACK_PATH, "--list", installer});
    size_t at = ReadWholeFile(ZERITH_STUB_PATH).size() + TitleBlockSize;
    std::istringstream lines(list.out);
    // Stops at the line of DATA.BIN itself, so only EMPTY.DAT and README.TXT are added up. The
    // title line has too few fields to count, and the column headings read "kind" where a file's
    // line reads "file".
    for (std::string line; std::getline(lines, line) && line.find("\\SUB\\DATA.BIN") == npos;) {
      std::istringstream fields(line);
      std::string kind, mode, name, size, stored;
      if (fields >> kind >> mode >> name >> size >> stored && kind == "file")
        at += std::stoul(stored);
    }
    // Steps over the record's header and the length of its first chunk, then 1000 bytes into the
    // chunk's stored data. The header stays whole, so the record can still be named in the report.
    at += RecordHeaderSize + ChunkLengthSize + 1000;
    const std::string path = PathOf(cut ? "cut" : "flipped");
    if (cut) {
      bytes.resize(at);
    } else {
      // XOR with a value other than zero changes the byte whatever it was, so the copy is sure to
      // differ from the installer.
      bytes[at] ^= 0x5A;
    }
    EXPECT_TRUE(WriteWholeFile(path, bytes));
    // The copy is run as a program itself, so it needs the execute bits.
    EXPECT_EQ(0, chmod(path.c_str(), 0755));
    return path;
  }

  std::string installer;
};

// Runs one installer into five kinds of target and compares the tree, the contents and the
// complete output of each run. The foreign file put into the existing directory must come through
// unchanged.
TEST_F(CommandLineTest, TargetInstallsIntoNewRelativeAndExistingDirectories) {
  ASSERT_TRUE(WriteWholeFile(PathOf("existing/KEPT.TXT"), "mine"));
  const struct {
    const char* what;
    std::string given;
    std::string made;  // where the tree must be
  } cases[] = {
      {"the working directory", ".", PathOf("work")},
      {"a new nested directory", PathOf("new/nested/dir"), PathOf("new/nested/dir")},
      {"a relative path", "rel/a", PathOf("work/rel/a")},
      // Never a DOS path: no drive, and a backslash is part of the name.
      {"a relative path with a colon and a backslash", "C:\\y", PathOf("work/C:\\y")},
      {"an existing directory", PathOf("existing/"), PathOf("existing")},
  };
  // The order of the cases matters. The first one installs into the work directory itself and
  // lists all of it, so it has to run before the relative cases add rel and C:\y there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult result = Run({"--target", c.given});
    EXPECT_EQ(0, result.exitCode) << DescribeResult(result);
    EXPECT_EQ("", result.out);
    std::vector<std::string> tree = ListTree(c.made);
    // Only the existing directory holds this file; in the other cases nothing is erased. Its
    // contents are checked after the loop.
    std::erase(tree, "KEPT.TXT");
    EXPECT_EQ(SampleTree, tree);
    for (const StoredFile& f : CliFiles()) {
      EXPECT_EQ(f.bytes, ReadWholeFile(c.made + "/" + f.path)) << f.path;
    }
    // Not a terminal: one line per file, in the payload's order, then the
    // summary.
    const std::string shown = c.given.back() == '/' ? c.given : c.given + "/";
    // A directory's record comes after what it holds.
    EXPECT_EQ(shown + "EMPTY.DAT\n" + shown + "README.TXT\n" + shown + "SUB/DATA.BIN\n" + shown +
                  "SUB/DEEP/X.TXT\n" + shown + "SUB/DEEP/\n" + shown + "SUB/\n" +
                  "CLI Product: 4 files, 2 directories, 40105 bytes installed into " + c.given +
                  "\n",
              result.err);
  }
  EXPECT_EQ("mine", ReadWholeFile(PathOf("existing/KEPT.TXT")));
}

// Packs a second tree with a script, a private file, an empty directory and a symbolic link, then
// follows their modes and the link's target through --target, --list and --check.
TEST_F(CommandLineTest, TargetKeepsPermissionsLinksAndEmptyDirectories) {
  ASSERT_TRUE(WriteWholeFile(PathOf("unix/bin/run.sh"), "#!/bin/sh\n"));
  ASSERT_TRUE(WriteWholeFile(PathOf("unix/secret"), "s"));
  // The three modes set here differ from one another, so an installer that gave everything one
  // default mode would fail at least two of the checks below.
  ASSERT_EQ(0, chmod(PathOf("unix/bin/run.sh").c_str(), 0755));
  ASSERT_EQ(0, chmod(PathOf("unix/secret").c_str(), 0600));
  ASSERT_EQ(0, mkdir(PathOf("unix/empty").c_str(), 0700));
  ASSERT_EQ(0, symlink("bin/run.sh", PathOf("unix/run").c_str()));
  const std::string unix = PathOf("unix.run");
  const ProgramResult packed = RunProgram({ZERITH_PACK_PATH, "-o", unix, PathOf("unix")});
  ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);

  const ProgramResult result = Run({"--target", "out"}, unix);
  EXPECT_EQ(0, result.exitCode) << DescribeResult(result);
  EXPECT_NE(npos, result.err.find("out/run -> bin/run.sh\n")) << result.err;
  EXPECT_NE(npos, result.err.find("out/empty/\n")) << result.err;
  // The files are run.sh and secret, the directories bin and empty. The packed root itself is not
  // counted.
  EXPECT_NE(npos, result.err.find(": 2 files, 2 directories, 1 link, ")) << result.err;
  EXPECT_EQ((std::vector<std::string>{"bin/", "bin/run.sh", "empty/", "run", "secret"}),
            ListTree(PathOf("work/out")));
  const struct {
    const char* path;
    mode_t mode;
  } modes[] = {{"bin/run.sh", 0755}, {"secret", 0600}, {"empty", 0700}};
  for (const auto& m : modes) {
    struct stat st;
    // lstat looks at the entry itself, so a link put in place of a file or directory would not
    // pass with the mode of what it points to.
    ASSERT_EQ(0, lstat(PathOf(std::string("work/out/") + m.path).c_str(), &st)) << m.path;
    // The mask drops the file type bits from st_mode and keeps the permissions together with the
    // set-user-ID, set-group-ID and sticky bits.
    EXPECT_EQ(m.mode, st.st_mode & 07777) << m.path;
  }
  // readlink adds no terminating zero. The zeroed buffer and the one byte held back from its size
  // provide it.
  char target[64] = {};
  ASSERT_GT(readlink(PathOf("work/out/run").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ("bin/run.sh", target);

  // The listing shows the same kinds, modes and target as zerith-pack's.
  const ProgramResult list = Run({"--list"}, unix);
  EXPECT_EQ(0, list.exitCode) << DescribeResult(list);
  EXPECT_EQ(RunProgram({ZERITH_PACK_PATH, "--list", unix}).out, list.out);
  // A link is listed with a dash where files and directories show their mode.
  EXPECT_NE(npos, list.out.find("\nlink    - \\run ")) << list.out;
  EXPECT_NE(npos, list.out.find(" -> bin\\run.sh\n")) << list.out;
  EXPECT_NE(npos, list.out.find("\nfile 0600 \\secret ")) << list.out;
  const ProgramResult check = Run({"--check"}, unix);
  EXPECT_EQ(0, check.exitCode) << DescribeResult(check);
  EXPECT_NE(npos, check.out.find("\n2 files, 2 directories, 1 link ok\n")) << check.out;
}

// Standard input is closed and the run has a session of its own, which starts without a
// controlling terminal, so there is nothing to ask a question on. With --quiet both output streams
// must stay empty too.
TEST_F(CommandLineTest, TargetNeverReadsInputAndNeedsNoTerminal) {
  ProgramRun run;
  run.child.argv = {installer, "--target", "out", "--quiet"};
  run.child.workingDir = PathOf("work");
  run.child.closeStandardInput = true;
  run.child.newSession = true;
  run.timeoutMs = RunTimeoutMs;
  const ProgramResult result = RunProgram(run);
  EXPECT_EQ(0, result.exitCode) << DescribeResult(result);
  EXPECT_EQ("", result.out);
  EXPECT_EQ("", result.err);
  ExpectSampleTreeIn(PathOf("work/out"));
}

// Runs the installer on a wide and a narrow terminal and takes the raw transcript apart: progress
// updates that each begin with a carriage return, one line break, then the summary as the last
// line.
TEST_F(CommandLineTest, TargetOnATerminalUpdatesOneLineInPlace) {
  for (const int columns : {80, 24}) {
    SCOPED_TRACE(columns);
    // A directory for each width, so the second run does not install over the first.
    const std::string target = PathOf("tty" + std::to_string(columns));
    ChildSetup setup;
    setup.argv = {installer, "--target", target};
    PtyTerminal terminal;
    terminal.columns = columns;
    // Nothing is typed: a run that read the terminal would wait here.
    PtyProcess p = StartInPty(setup, terminal);
    int code = -1;
    ASSERT_TRUE(WaitForExit(p, RunTimeoutMs, &code)) << DumpScreen(p);
    EXPECT_EQ(0, code);
    ExpectSampleTreeIn(target);
    // Every update starts at the line's start and stays under the width;
    // only the summary has a line of its own.
    const std::string& t = p.transcript;
    // The first line break closes the progress line. Everything before it is updates, everything
    // after it the summary.
    const size_t end = t.find("\r\n");
    ASSERT_NE(std::string::npos, end) << t;
    // The next newline must be the transcript's last character. If there is none, npos + 1 wraps
    // to 0 and the comparison fails as well.
    EXPECT_EQ(t.size(), t.find('\n', end + 2) + 1) << t;
    // An update reaches from one carriage return to the next. The last one ends at the carriage
    // return of the line break, where the loop stops.
    for (size_t at = t.find('\r'); at < end; at = t.find('\r', at + 1)) {
      const size_t next = t.find('\r', at + 1);
      std::string update = t.substr(at + 1, next - at - 1);
      while (!update.empty() && update.back() == ' ') update.pop_back();
      // Strictly less than the width, because text that fills the last column can make a terminal
      // wrap, and a carriage return would then no longer reach the line's start.
      EXPECT_LT(update.size(), static_cast<size_t>(columns)) << update;
    }
    if (columns == 80) {
      // The six entries are four files and two directories, and 40105 bytes are 39 whole KiB.
      // Position 0 means nothing was printed before the first update.
      EXPECT_EQ(0u, t.find("\r  0%  0/6 entries  0/39 KiB")) << t;
      EXPECT_NE(std::string::npos, t.find("\r100%  6/6 entries  39/39 KiB")) << t;
    } else {
      // The text is cut at 23 characters, one less than the 24 columns: "100%  6/6 entries  39/3"
      // loses the rest of "39/39 KiB".
      EXPECT_NE(std::string::npos, t.find("\r100%  6/6 entries  39/3\r\n")) << t;
    }
    EXPECT_EQ("CLI Product: 4 files, 2 directories, 40105 bytes installed into " + target + "\r\n",
              t.substr(end + 2));
  }
}

// Interrupts an install while it replaces an existing file. The old contents must still be there
// and no temporary file may stand beside them.
TEST_F(CommandLineTest, TargetEndsOnCtrlCAndLeavesTheOldFile) {
  // Over 400 MB to write from a few hundred KB stored.
  std::string bytes = ReadWholeFile(ZERITH_STUB_PATH);
  // Taken before anything is appended, since Reseal needs to know where the stub ends and the
  // payload begins.
  const size_t stubSize = bytes.size();
  uint8_t block[TitleBlockSize];
  FormatTitleBlock(ScrambleText(TextOf("Huge")), block);
  // Built with an explicit length, because a string made from the pointer alone would end at the
  // first zero byte.
  bytes += std::string(reinterpret_cast<char*>(block), TitleBlockSize);
  bytes += RunRecordOf("\\HUGE.BIN", 'h', 30000);
  // Has to come after the last change to the bytes: --target refuses an installer whose seal does
  // not match, and the run would end before writing anything.
  Reseal(bytes, stubSize);
  const std::string path = PathOf("huge");
  ASSERT_TRUE(WriteWholeFile(path, bytes));
  ASSERT_EQ(0, chmod(path.c_str(), 0755));
  ASSERT_TRUE(WriteWholeFile(PathOf("work/out/HUGE.BIN"), "the old file"));

  ChildSetup setup;
  setup.argv = {path, "--target", "out"};
  setup.workingDir = PathOf("work");
  PtyProcess p = StartInPty(setup);
  // Ctrl-C is sent only once progress shows. Sent earlier, it could arrive before the install has
  // begun, and the message expected below names the file being written.
  ASSERT_TRUE(WaitForText(p, "entries", RunTimeoutMs)) << DumpScreen(p);
  SendKeys(p, KeyCtrlC);
  int code = -1;
  ASSERT_TRUE(WaitForExit(p, RunTimeoutMs, &code)) << DumpScreen(p);
  EXPECT_EQ(255, code);
  // The program's newline arrives as a carriage return and a newline, since the terminal
  // translates it on output.
  EXPECT_NE(npos, p.transcript.find("huge: interrupted while writing out/HUGE.BIN\r\n"))
      << p.transcript;
  EXPECT_EQ("the old file", ReadWholeFile(PathOf("work/out/HUGE.BIN")));
  EXPECT_EQ(std::vector<std::string>{"HUGE.BIN"}, ListTree(PathOf("work/out")));
}

// Both targets need afile to be a directory. The message names that part of the path even where
// the target goes on below it, and the work directory must hold nothing new afterwards.
TEST_F(CommandLineTest, TargetRefusesWhatItCannotMakeAndWritesNothing) {
  ASSERT_TRUE(WriteWholeFile(PathOf("work/afile"), "x"));
  const struct {
    const char* what;
    std::string target;
    std::string message;
  } cases[] = {
      {"a file in the way", "afile/sub",
       "setup: cannot create directory 'afile': Not a directory\n"},
      {"a file as the target", "afile",
       "setup: cannot create directory 'afile': Not a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult result = Run({"--target", c.target});
    EXPECT_EQ(2, result.exitCode) << DescribeResult(result);
    EXPECT_EQ(c.message, result.err);
    EXPECT_EQ(std::vector<std::string>{"afile"}, ListTree(PathOf("work")));
  }
}

// The probe's name is an ordinary one: a tree that holds it installs, and
// whatever stands under it in the target (a FIFO, a directory, a dangling
// link, a file) is never opened. A run that waited on the FIFO would time
// out and fail.
TEST_F(CommandLineTest, TargetTakesAnythingUnderTheProbesName) {
  ASSERT_TRUE(WriteWholeFile(PathOf("probed/LIB/T%E%S%T/F.TXT"), "f"));
  ASSERT_TRUE(WriteWholeFile(PathOf("probed/README.TXT"), "r"));
  const std::string probed = PathOf("probed.run");
  const ProgramResult packed = RunProgram({ZERITH_PACK_PATH, "-o", probed, PathOf("probed")});
  ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
  // The probe's name is a directory in this tree, so it has to be installed like any other entry
  // and not be cleaned away afterwards.
  const std::vector<std::string> tree = {"LIB/", "LIB/T%E%S%T/", "LIB/T%E%S%T/F.TXT", "README.TXT"};

  const ProgramResult first = Run({"--target", "out", "--quiet"}, probed);
  EXPECT_EQ(0, first.exitCode) << DescribeResult(first);
  EXPECT_EQ("", first.err);
  EXPECT_EQ(tree, ListTree(PathOf("work/out")));

  // Opening a FIFO for writing waits until somebody reads from it, so an installer that opened
  // this one would hang until the timeout.
  ASSERT_EQ(0, mkfifo(PathOf("work/out/T%E%S%T").c_str(), 0600));
  // Its target does not exist, so opening the link to create a file would make a file called gone,
  // which the listing below would show.
  ASSERT_EQ(0, symlink("gone", PathOf("work/out/LIB/T%E%S%T/T%E%S%T").c_str()));
  ASSERT_TRUE(WriteWholeFile(PathOf("work/out/LIB/T%E%S%T.TXT"), "beside"));
  const ProgramResult again = Run({"--target", "out", "--quiet"}, probed);
  EXPECT_FALSE(again.timedOut);
  EXPECT_EQ(0, again.exitCode) << DescribeResult(again);
  EXPECT_EQ("", again.err);
  // The first listing plus the three planted entries, all still in place. T%E%S%T.TXT comes before
  // T%E%S%T/ because a dot sorts before a slash.
  EXPECT_EQ(
      (std::vector<std::string>{"LIB/", "LIB/T%E%S%T.TXT", "LIB/T%E%S%T/", "LIB/T%E%S%T/F.TXT",
                                "LIB/T%E%S%T/T%E%S%T", "README.TXT", "T%E%S%T"}),
      ListTree(PathOf("work/out")));
}

// What a SIGKILL left of an earlier run goes, named on a line per directory.
TEST_F(CommandLineTest, TargetRemovesWhatKilledRunsLeftAndSaysSo) {
  // Yields the number of a process that has already ended. waitpid reaps it, as an unreaped child
  // would still hold its number and could pass for a running installer.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  // The process number is part of a temporary file's name: for child 4321 the files are
  // .zerith-4321-1 and so on.
  const std::string stale = ".zerith-" + std::to_string(child) + "-";
  for (const char* dir : {"work/out/", "work/out/SUB/"}) {
    ASSERT_TRUE(WriteWholeFile(PathOf(dir) + stale + "1", "left"));
  }
  // A second file in SUB, so that one directory reports a single file and the other several, and
  // both wordings are checked.
  ASSERT_TRUE(WriteWholeFile(PathOf("work/out/SUB/") + stale + "2", "left"));
  // The name in front of the lines is escaped as every name is.
  const std::string named = PathOf("se\x1btup");
  // A hard link gives the same installer a name with an escape character in it, with no need to
  // pack it again.
  ASSERT_EQ(0, link(installer.c_str(), named.c_str()));

  const ProgramResult result = Run({"--target", "out"}, named);
  EXPECT_EQ(0, result.exitCode) << DescribeResult(result);
  EXPECT_NE(npos, result.err.find("se\\x1btup: out/: removed 1 temporary file left by an "
                                  "installer that was killed\n"))
      << result.err;
  EXPECT_NE(npos, result.err.find("se\\x1btup: out/SUB/: removed 2 temporary files left by an "
                                  "installer that was killed\n"))
      << result.err;
  ExpectSampleTreeIn(PathOf("work/out"));

  // Nothing left, nothing said; --quiet says nothing either way.
  ASSERT_TRUE(WriteWholeFile(PathOf("work/out/SUB/") + stale + "3", "left"));
  const ProgramResult quiet = Run({"--target", "out", "--quiet"});
  EXPECT_EQ(0, quiet.exitCode) << DescribeResult(quiet);
  EXPECT_EQ("", quiet.err);
  ExpectSampleTreeIn(PathOf("work/out"));
  // The quiet run must have removed the file although it said nothing; otherwise this run would
  // find it and report it.
  const ProgramResult clean = Run({"--target", "out"});
  EXPECT_EQ(npos, clean.err.find("removed")) << clean.err;
}

// Builds an installer by hand with one good and one damaged record. The install must go on past
// the damage, count it and end with 2, and --check must find the same record.
TEST_F(CommandLineTest, TargetNamesADamagedFileAndEndsWithTwo) {
  // A sealed installer whose second record's CRC does not match its data.
  std::string bytes = ReadWholeFile(ZERITH_STUB_PATH);
  const size_t stubSize = bytes.size();
  uint8_t block[TitleBlockSize];
  FormatTitleBlock(ScrambleText(TextOf("Hand Made")), block);
  bytes += std::string(reinterpret_cast<char*>(block), TitleBlockSize);
  bytes += RecordOf("\\GOOD.TXT", "good");
  const std::string data = DataOf(3000, 3);
  // Flipping one bit of the right CRC makes sure it does not match, while the data and its size
  // stay correct. Only the CRC comparison can notice this record.
  bytes += HeaderOf("\\BAD.BIN", CrcOf(data) ^ 1, 3000) + DataChunk(data) + EndMark;
  // The seal is made to fit the altered record, so the installer is not refused at the start and
  // gets as far as the record's own check.
  Reseal(bytes, stubSize);
  const std::string path = PathOf("handmade");
  ASSERT_TRUE(WriteWholeFile(path, bytes));
  ASSERT_EQ(0, chmod(path.c_str(), 0755));

  const ProgramResult result = Run({"--target", "out", "--quiet"}, path);
  EXPECT_EQ(2, result.exitCode) << DescribeResult(result);
  EXPECT_EQ(
      "handmade: out/BAD.BIN: CRC ERROR! BROKEN ARGIVE\n"
      "handmade: install incomplete: 1 of 2 entries damaged or skipped\n",
      result.err);
  // Written as it came, as the screens' run leaves it.
  EXPECT_EQ(data, ReadWholeFile(PathOf("work/out/BAD.BIN")));
  EXPECT_EQ("good", ReadWholeFile(PathOf("work/out/GOOD.TXT")));

  const ProgramResult check = Run({"--check"}, path);
  EXPECT_EQ(2, check.exitCode) << DescribeResult(check);
  EXPECT_NE(std::string::npos, check.out.find("\n\\BAD.BIN ")) << check.out;
  // In the words of the install's line.
  EXPECT_NE(std::string::npos, check.out.find(" CRC ERROR! BROKEN ARGIVE (CRC-32 stored "))
      << check.out;
  EXPECT_EQ(std::string::npos, check.out.find("GOOD")) << check.out;
  EXPECT_EQ("handmade: damaged installer: 1 of 2 entries damaged\n", check.err);
}

TEST_F(CommandLineTest, TargetStoppedByAFullDiskLeavesNoPartialFile) {
  // With files limited to 1000 bytes, README.TXT with its 100 still fits and DATA.BIN with 40000
  // does not. SUB exists by then, but SUB/DEEP, which comes later, must not.
  const ProgramResult result = Run({"--target", "out"}, {}, 1000);
  EXPECT_EQ(101, result.exitCode) << DescribeResult(result);
  EXPECT_EQ("Runtime error 101 at 0000:0000.\n", result.out);
  EXPECT_NE(std::string::npos, result.err.find("setup: stopped while writing out/SUB/DATA.BIN\n"))
      << result.err;
  // The files before it are whole; nothing of the one being written is left.
  EXPECT_EQ((std::vector<std::string>{"EMPTY.DAT", "README.TXT", "SUB/"}),
            ListTree(PathOf("work/out")));
}

// The files are written while the next ones are decoded: a full disk is
// still told against the file it happened in, and nothing after that file
// is made, neither the files decoded meanwhile nor their directories.
TEST_F(CommandLineTest, AFullDiskStopsAtItsOwnFileAmongManyDecodedAhead) {
  // Adding 100 keeps the numbers at three digits, so the names sort as they count: name('A', 0) is
  // A100.TXT and name('A', 39) is A139.TXT.
  const auto name = [](char first, int i) {
    return std::string(1, first) + std::to_string(100 + i) + ".TXT";
  };
  std::vector<std::string> before;
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(WriteWholeFile(PathOf("many/SUB1/") + name('A', i), std::string(100, 'a')));
    // The Z files sort after M.BIN and all of SUB2 after SUB1. They are small enough to be written
    // under the limit, so only stopping at M.BIN keeps them out of the target.
    ASSERT_TRUE(WriteWholeFile(PathOf("many/SUB1/") + name('Z', i), "after"));
    ASSERT_TRUE(WriteWholeFile(PathOf("many/SUB2/") + name('Z', i), "after"));
    before.push_back("SUB1/" + name('A', i));
  }
  // The one file above the limit of 1000 bytes, placed by its name between the A and the Z files.
  ASSERT_TRUE(WriteWholeFile(PathOf("many/SUB1/M.BIN"), DataOf(40000, 9)));
  const std::string many = PathOf("many.run");
  ASSERT_EQ(0, RunProgram({ZERITH_PACK_PATH, "-o", many, PathOf("many")}).exitCode);
  const ProgramResult result = Run({"--target", "out", "--quiet"}, many, 1000);
  EXPECT_EQ(101, result.exitCode) << DescribeResult(result);
  EXPECT_EQ("Runtime error 101 at 0000:0000.\n", result.out);
  EXPECT_NE(std::string::npos, result.err.find(": stopped while writing out/SUB1/M.BIN\n"))
      << result.err;
  before.insert(before.begin(), "SUB1/");
  // An exact match: all forty A files, no part of M.BIN, no Z file and no SUB2.
  EXPECT_EQ(before, ListTree(PathOf("work/out")));
  EXPECT_EQ(std::string(100, 'a'), ReadWholeFile(PathOf("work/out/SUB1/") + name('A', 39)));
}

TEST_F(CommandLineTest, ListShowsWhatZerithPackLists) {
  const ProgramResult list = Run({"--list"});
  EXPECT_EQ(0, list.exitCode) << DescribeResult(list);
  EXPECT_EQ("", list.err);
  const ProgramResult pack = RunProgram({ZERITH_PACK_PATH, "--list", installer});
  ASSERT_EQ(0, pack.exitCode) << DescribeResult(pack);
  EXPECT_EQ(pack.out, list.out);
  EXPECT_EQ(0u, list.out.find("title: CLI Product\nkind mode name ")) << list.out;
  EXPECT_NE(std::string::npos, list.out.find("\ndir  0755 \\SUB\\DEEP ")) << list.out;
  EXPECT_TRUE(ListTree(PathOf("work")).empty());
}

TEST_F(CommandLineTest, CheckTellsGoodFromFlippedAndCutAndWritesNothing) {
  const ProgramResult good = Run({"--check"});
  EXPECT_EQ(0, good.exitCode) << DescribeResult(good);
  EXPECT_EQ("", good.err);
  EXPECT_EQ(0u, good.out.find("seal: ok, ")) << good.out;
  EXPECT_NE(std::string::npos, good.out.find("\ntitle: CLI Product\n4 files, 2 directories ok\n"))
      << good.out;
  const ProgramResult quiet = Run({"--check", "--quiet"});
  EXPECT_EQ(0, quiet.exitCode) << DescribeResult(quiet);
  EXPECT_EQ("", quiet.out + quiet.err);

  const std::string flipped = Damaged(false);
  const std::string cut = Damaged(true);
  // Taken after both damaged copies are made, so they belong to it. The comparison at the end then
  // covers the whole temporary directory, not just the work directory.
  const std::vector<std::string> everything = ListTree(temp.path);
  for (const std::string& damaged : {flipped, cut}) {
    SCOPED_TRACE(damaged);
    const std::string before = ReadWholeFile(damaged);
    for (const bool beQuiet : {false, true}) {
      std::vector<std::string> args = {"--check"};
      if (beQuiet) args.push_back("--quiet");
      const ProgramResult result = Run(args, damaged);
      EXPECT_EQ(2, result.exitCode) << DescribeResult(result);
      // The seal's damage and the damaged record, whatever else is printed.
      EXPECT_NE(std::string::npos, result.out.find("seal: the payload")) << result.out;
      EXPECT_NE(std::string::npos, result.out.find("\\SUB\\DATA.BIN   ")) << result.out;
      EXPECT_EQ(std::string::npos, result.out.find("README")) << result.out;
      // A cut one ends with the record it cuts.
      const std::string counted = damaged == cut ? "1 of 3 entries" : "1 of 6 entries";
      EXPECT_NE(std::string::npos, result.err.find("damaged installer: " + counted + " damaged\n"))
          << result.err;
    }
    EXPECT_EQ(before, ReadWholeFile(damaged));
    // --target refuses it whole, before it makes the target.
    const ProgramResult target = Run({"--target", "out"}, damaged);
    EXPECT_EQ(2, target.exitCode) << DescribeResult(target);
    EXPECT_EQ(0u, target.err.find("Damaged installer: ")) << target.err;
  }
  EXPECT_EQ(everything, ListTree(temp.path));
}

TEST_F(CommandLineTest, HelpAndVersionGoToStandardOutput) {
  const ProgramResult help = Run({"--help"});
  EXPECT_EQ(0, help.exitCode) << DescribeResult(help);
  EXPECT_EQ("", help.err);
  // Position 0 means the text starts with the usage line, which shows the program by the path it
  // was started with.
  EXPECT_EQ(0u, help.out.find("Usage: " + installer +
                              " [--accept] [--noexec] [--nodiskspace] [-- ARGS]\n       " +
                              installer + " --target DIR [--quiet] [--accept] [--noexec]"))
      << help.out;
  for (const char* option :
       {"--target DIR", "--quiet", "--list", "--check", "--info", "--nodiskspace", "--help",
        "--version", "--accept", "--license", "--noexec", "-- ARGS", "ZERITH_DESTINATION",
        "consent", "Exit status"}) {
    EXPECT_NE(std::string::npos, help.out.find(option)) << option;
  }
  const ProgramResult version = Run({"--version"});
  EXPECT_EQ(0, version.exitCode) << DescribeResult(version);
  // Only the beginning is compared, so a new version number does not break the test.
  EXPECT_EQ(0u, version.out.find("Zerith installer ")) << version.out;
}

TEST_F(CommandLineTest, ABadCommandLineNamesItsFaultAndEndsWithTwo) {
  // In each case the message must name the fault, be followed by the hint at --help, and leave
  // standard output and the work directory empty.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--target"}, "option '--target' requires an argument"},
      {{"--list", "extra"}, "unexpected argument 'extra'"},
      {{"--list", "--check"}, "--list and --check cannot be used together"},
      // What the terminal would act on is escaped.
      {{"--bo\x1b[2Jgus\a"}, "unrecognized option '--bo\\x1b[2Jgus\\x07'"},
      {{"-\x1b"}, "unrecognized option '-\\x1b'"},
      {{"--list", "a\nb\x9b"}, "unexpected argument 'a\\x0ab\\x9b'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const ProgramResult result = Run(c.args);
    EXPECT_EQ(2, result.exitCode) << DescribeResult(result);
    EXPECT_EQ("", result.out);
    // The first line uses the installer's bare file name, the hint its full path as it was
    // started, so that the hint can be typed as it stands.
    EXPECT_EQ(std::string("setup: ") + c.message + "\nTry '" + installer +
                  " --help' for more information.\n",
              result.err);
  }
  EXPECT_TRUE(ListTree(PathOf("work")).empty());

  // The name holds an escape character and a newline. Both must come out escaped in each of the
  // two places the program is named, or the message would break into extra lines.
  const std::string named = PathOf("se\x1btup\n");
  ASSERT_EQ(0, link(installer.c_str(), named.c_str()));
  const ProgramResult result = Run({"--bogus"}, named);
  EXPECT_EQ(2, result.exitCode) << DescribeResult(result);
  EXPECT_EQ("se\\x1btup\\x0a: unrecognized option '--bogus'\nTry '" + PathOf("se\\x1btup\\x0a") +
                " --help' for more information.\n",
            result.err);
}

}  // namespace
