// The piped child runner: streams, exit codes, signals, timeouts, limits.
#include "child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

// The script is one argument, so the shell itself handles the redirections, variables and
// background jobs in it.
std::vector<std::string> Shell(const std::string& script) {
  return {"/bin/sh", "-c", script};
}

TEST(ChildProcess, CapturesStreamsAndExitCode) {
  // cat ends only when its input does, so this also shows that standard input is closed after the
  // last byte.
  ProgramResult result = RunProgram(Shell("cat; echo oops >&2; exit 4"), "typed\ninput");
  ASSERT_TRUE(result.started) << DescribeResult(result);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(4, result.exitCode);
  EXPECT_EQ("typed\ninput", result.out);
  EXPECT_EQ("oops\n", result.err);
  EXPECT_FALSE(result.timedOut);
}

TEST(ChildProcess, LargeStreamsBothWays) {
  std::string input(3 * 1024 * 1024, '\0');
  // i * 7 alone would repeat every 256 bytes and hide swapped blocks; i / 251 shifts the pattern
  // as it goes. Byte 251 is 1757 + 1 = 1758, which is 222 modulo 256. Three megabytes are far more
  // than a pipe holds, so sending and receiving have to overlap.
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7 + i / 251);
  ProgramResult result = RunProgram({"cat"}, input);
  EXPECT_EQ(0, result.exitCode) << DescribeResult(result).substr(0, 200);
  EXPECT_TRUE(input == result.out) << "output differs, " << result.out.size() << " bytes";
}

TEST(ChildProcess, TimeoutKillsTheProgram) {
  auto start = std::chrono::steady_clock::now();
  // The background sleep is a second process in the group, holding the same output pipes. The 10
  // seconds checked below leave room for a slow machine yet stay well under the 30 of the sleeps.
  ProgramResult result = RunProgram(Shell("sleep 30 & sleep 30"), "", 300);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(result.timedOut);
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(SIGKILL, result.signal);
}

TEST(ChildProcess, MissingProgramIsNotStarted) {
  ProgramResult result = RunProgram({"/nonexistent/program"});
  EXPECT_FALSE(result.started);
  EXPECT_EQ(ENOENT, result.startError);
  EXPECT_EQ(std::string::npos, DescribeResult(result).find("exit code"));
}

TEST(ChildProcess, WorkingDirectoryAndEnvironment) {
  TempDir dir = MakeTempDir("cwd");
  ProgramRun run;
  // HOME prints as "unset" only when it is missing or empty, so the expected line proves that one
  // variable was added and the other removed.
  run.child.argv = Shell("pwd; echo \"$ZERITH_A-${HOME:-unset}\"");
  run.child.workingDir = dir.path;
  run.child.environment = {"ZERITH_A=1"};
  run.child.unsetEnvironment = {"HOME"};
  ProgramResult result = RunProgram(run);
  EXPECT_EQ(dir.path + "\n1-unset\n", result.out) << DescribeResult(result);
  RemoveTempDir(dir);
}

TEST(ChildProcess, FileSizeLimit) {
  struct Case {
    bool ignoreSignal;
    // By default SIGXFSZ ends the program at the limit. When it is ignored, the write fails with
    // EFBIG instead, and dd reports that and exits with an error.
    int signal;
  } cases[] = {{false, SIGXFSZ}, {true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ignoreSignal);
    TempDir dir = MakeTempDir("fsize");
    ProgramRun run;
    // dd wants to write 10 * 1000 bytes. Under the limit of 4096 four blocks fit, the fifth is cut
    // to 96 bytes and the next write fails, so the file has 4096 bytes in both cases.
    run.child.argv = {"dd", "if=/dev/zero", "of=" + dir.path + "/big", "bs=1000", "count=10"};
    run.child.limits = {{LimitKind::FileSize, 4096}};
    run.child.ignoreFileSizeSignal = c.ignoreSignal;
    ProgramResult result = RunProgram(run);
    EXPECT_EQ(c.signal, result.signal) << DescribeResult(result);
    if (c.ignoreSignal) {
      EXPECT_NE(0, result.exitCode);
      EXPECT_NE(std::string::npos, result.err.find("File too large")) << result.err;
    }
    EXPECT_EQ(4096u, ReadWholeFile(dir.path + "/big").size());
    RemoveTempDir(dir);
  }
}

}  // namespace

namespace {

TEST(ChildProcess, NoStandardInputAndASessionOfItsOwn) {
  ProgramRun run;
  // The shell's own descriptor 0, and whether it leads its session (the
  // sixth field of /proc/PID/stat is the session's id).
  run.child.argv = Shell(
      "if [ -e /proc/$$/fd/0 ]; then echo input; else echo no input; fi; "
      "set -- $(cat /proc/$$/stat); [ \"$6\" = \"$$\" ] && echo leader || echo member");
  // The control run: without the two options the shell has a pipe on descriptor 0, even for empty
  // input, and stays in the session of the test.
  const ProgramResult plain = RunProgram(run);
  EXPECT_EQ("input\nmember\n", plain.out) << DescribeResult(plain);
  run.child.closeStandardInput = true;
  run.child.newSession = true;
  const ProgramResult detached = RunProgram(run);
  EXPECT_EQ("no input\nleader\n", detached.out) << DescribeResult(detached);
}

}  // namespace
