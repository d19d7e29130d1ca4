#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/video.h"
#include "support/temp_dir.h"
#include "support/terminal_emulator.h"
#include "text/short_text.h"

namespace {

// What the process has mapped now and 64 MiB more: a buffer of 1 GiB cannot
// come, whoever maps the rest (AddressSanitizer's shadow is mapped already).
void LimitAddressSpace() {
  FILE* status = fopen("/proc/self/status", "r");
  ASSERT_NE(nullptr, status);
  char line[256];
  unsigned long kib = 0;
  while (fgets(line, sizeof line, status) != nullptr) {
    if (sscanf(line, "VmSize: %lu kB", &kib) == 1) break;
  }
  fclose(status);
  ASSERT_GT(kib, 0u);
  const rlim_t bytes = (static_cast<rlim_t>(kib) << 10) + (rlim_t{64} << 20);
  rlimit limit{bytes, bytes};
  ASSERT_EQ(0, setrlimit(RLIMIT_AS, &limit));
}

struct ChildEnding {
  int exitCode = -1;  // -1 when a signal ended it
  int signal = 0;
  std::string out;
};

// Blanks in light grey, as at start, whatever earlier tests in this process
// drew: the ending's place depends on the picture.
void BlankScreenMemory() {
  for (int i = 0; i < ScreenBytes; i += 2) {
    ScreenMemory[i] = ' ';
    ScreenMemory[i + 1] = 7;
  }
}

// Runs body in a forked child whose standard input is an empty pipe and
// whose standard output is captured.
ChildEnding RunCaptured(const std::function<void()>& body) {
  int out[2], in[2];
  EXPECT_EQ(0, pipe(out));
  EXPECT_EQ(0, pipe(in));
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    BlankScreenMemory();
    body();
    _exit(99);  // body must end through the platform
  }
  close(in[0]);
  close(out[1]);
  ChildEnding ending;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) ending.out.append(buffer, n);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) ending.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
  close(out[0]);
  close(in[1]);
  return ending;
}

// What an ending leaves after a last picture whose text is on its first
// textRows rows: the cursor on the row below (no terminal: 80x25).
std::string EndingBelow(int textRows) {
  return "\x1b[0m\x1b(B\x1b[" + std::to_string(textRows + 1) + ";1H\x1b[?25h";
}

// The screen as the last picture left it, before the ending.
TerminalScreen LastPicture(const std::string& out, int textRows) {
  TerminalScreen screen;
  size_t end = out.rfind(EndingBelow(textRows));
  EXPECT_NE(std::string::npos, end);
  if (end != std::string::npos) FeedTerminal(screen, out.substr(0, end));
  return screen;
}

TEST(StopWithRuntimeError, PrintsTheCodeAndLocationAndExitsWithTheCode) {
  const struct {
    uint16_t code;
    const char* message;
  } cases[] = {
      {2, "Runtime error 002 at 0000:0000.\n"},
      {101, "Runtime error 101 at 0000:0000.\n"},
      {150, "Runtime error 150 at 0000:0000.\n"},
      {203, "Runtime error 203 at 0000:0000.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ChildEnding ending = RunCaptured([&] { StopWithRuntimeError(c.code); });
    EXPECT_EQ(c.message, ending.out);
    EXPECT_EQ(c.code, ending.exitCode);
  }
}

TEST(StopWithRuntimeError, MessageComesAfterTheLastPictureAndTheReset) {
  ChildEnding ending = RunCaptured([] {
    PlatformStart();
    ScreenMemory[0] = 'W';
    NoteScreenWritten();
    ScreenMemory[2] = 'X';
    StopWithRuntimeError(5);
  });
  EXPECT_EQ(5, ending.exitCode);
  const std::string message = "Runtime error 005 at 0000:0000.\n";
  ASSERT_LT(message.size(), ending.out.size());
  EXPECT_EQ(message, ending.out.substr(ending.out.size() - message.size()));
  const std::string end = EndingBelow(1);
  EXPECT_EQ(end + message, ending.out.substr(ending.out.size() - end.size() - message.size()));
  EXPECT_EQ("WX", TextAt(LastPicture(ending.out, 1), 1, 1, 2));
}

TEST(Halt, EndsWithTheCodeAndNoMessage) {
  ChildEnding ending = RunCaptured([] { Halt(7); });
  EXPECT_EQ(7, ending.exitCode);
  EXPECT_EQ("", ending.out);
}

TEST(Halt, ExitHookRunsInsteadOfEnding) {
  ChildEnding ending = RunCaptured([] {
    SetExitHookForTests([](int code) { _exit(code + 1); });
    Halt(40);
  });
  EXPECT_EQ(41, ending.exitCode);
}

TEST(BreakKey, ActedOnAtTheNextConsoleWrite) {
  ChildEnding ending = RunCaptured([] {
    PlatformStart();
    SetCursor(1, 1);
    ConsoleStart();
    ConsoleWrite(TextOf("before"));
    ConsoleNewLine();
    raise(SIGINT);
    if (!BreakPending()) _exit(98);
    ConsoleWrite(TextOf("after"));
    _exit(97);
  });
  EXPECT_EQ(255, ending.exitCode);
  TerminalScreen screen = LastPicture(ending.out, 2);
  EXPECT_EQ("before", TextAt(screen, 1, 1, 6));
  EXPECT_EQ("^C", TextAt(screen, 1, 2, 2));
  EXPECT_FALSE(ScreenContains(screen, "after"));
}

TEST(BreakKey, NotPendingUntilPressed) {
  EXPECT_FALSE(BreakPending());
}

TEST(AllocateBuffer, GivesUsableMemory) {
  auto* buffer = static_cast<uint8_t*>(AllocateBuffer(16384));
  ASSERT_NE(nullptr, buffer);
  buffer[0] = 1;
  buffer[16383] = 2;
  ReleaseBuffer(buffer, 16384);
}

TEST(AllocateBuffer, NoMemoryIsTheStopWith203) {
  ChildEnding ending = RunCaptured([] {
    LimitAddressSpace();
    AllocateBuffer(1u << 30);
  });
  EXPECT_EQ(203, ending.exitCode);
  EXPECT_EQ("Runtime error 203 at 0000:0000.\n", ending.out);
}

TEST(Signals, TerminateEndsWithTheSignalAfterTheReset) {
  ChildEnding ending = RunCaptured([] {
    PlatformStart();
    ScreenMemory[0] = 'T';
    PresentScreen();
    raise(SIGTERM);
    _exit(96);
  });
  EXPECT_EQ(SIGTERM, ending.signal);
  EXPECT_EQ(ending.out.size() - EndingBelow(1).size(), ending.out.rfind(EndingBelow(1)));
}

// A terminating signal, wherever it lands in a loop of new files (in a
// create, between two writes, in a commit), leaves only whole files: one
// made at its final name goes, a create that runs when it comes is waited
// for.
TEST(Signals, TerminateLeavesOnlyWholeFiles) {
  TempDir dir = MakeTempDir("signals");
  ASSERT_FALSE(dir.path.empty());
  for (int round = 0; round < 24; ++round) {
    const std::string base = dir.path + "/" + std::to_string(round);
    ASSERT_EQ(0, mkdir(base.c_str(), 0777));
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(ready[1], 1);  // standard output a pipe too: no terminal needed
      PlatformStart();
      for (int i = 0;; ++i) {
        DosFile f;
        CreateStagedFile(f, TextOf(DosPath(base + "/F" + std::to_string(i)).c_str()), 1);
        WriteBlock(f, "wh", 2);
        WriteBlock(f, "ole", 3);
        CommitStagedFile(f);
        if (TakeIoResult() != 0) _exit(3);
      }
    }
    close(ready[1]);
    usleep(2000 + 500 * round);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(ready[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(SIGTERM, WTERMSIG(status));
    for (const std::string& name : ListTree(base)) {
      EXPECT_EQ("whole", ReadWholeFile(base + "/" + name)) << round << " " << name;
    }
  }
  RemoveTempDir(dir);
}

}  // namespace
