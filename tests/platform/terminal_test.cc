// The platform on a real pseudo-terminal: raw keys, what a present shows,
// and the terminal as every ending leaves it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/video.h"
#include "support/terminal_emulator.h"

namespace {

struct Terminal {
  int master = -1;
  pid_t pid = -1;
  TerminalScreen screen;
  std::string received;
  int status = 0;
  bool ended = false;
};

// Forks body onto a new terminal of the given size; it must end through the
// platform.
Terminal StartOnTerminal(int rows, int columns, const std::function<void()>& body) {
  Terminal t;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  t.pid = forkpty(&t.master, nullptr, nullptr, &size);
  if (t.pid == 0) {
    body();
    _exit(99);
  }
  return t;
}

// Reads what came within waitMs; false when the terminal closed.
bool Pump(Terminal& t, int waitMs) {
  pollfd p{t.master, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return true;
  char buffer[8192];
  ssize_t n = read(t.master, buffer, sizeof buffer);
  if (n <= 0) return false;
  t.received.append(buffer, n);
  FeedTerminal(t.screen, std::string_view(buffer, n));
  return true;
}

bool WaitFor(Terminal& t, const std::function<bool()>& done, int timeoutMs = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!Pump(t, 20)) return done();
  }
  return true;
}

void Type(Terminal& t, const std::string& bytes) {
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(t.master, bytes.data(), bytes.size()));
}

// Reads to the end of output, then reaps the child.
void WaitForEnd(Terminal& t) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Pump(t, 50) && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(t.pid, &t.status, WNOHANG) == t.pid) {
      t.ended = true;
      while (Pump(t, 50) && !t.received.empty()) {
        pollfd p{t.master, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
      }
      return;
    }
  }
  // The terminal closes a moment before the child can be reaped.
  while (!t.ended && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(t.pid, &t.status, WNOHANG) == t.pid)
      t.ended = true;
    else
      usleep(1000);
  }
  if (!t.ended) {
    kill(t.pid, SIGKILL);
    waitpid(t.pid, &t.status, 0);
  }
}

bool TerminalModeRestored(int master) {
  termios mode{};
  // On Linux the master reports the terminal's mode.
  if (tcgetattr(master, &mode) != 0) return false;
  return (mode.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG) &&
         (mode.c_iflag & ICRNL) != 0;
}

void ClearMemory() {
  for (int i = 0; i < ScreenBytes; i += 2) {
    ScreenMemory[i] = ' ';
    ScreenMemory[i + 1] = 7;
  }
}

void Put(int column, int row, const char* text, uint8_t attribute) {
  uint8_t* cell = ScreenMemory + (row - 1) * ScreenRowBytes + (column - 1) * 2;
  for (int i = 0; text[i] != '\0'; ++i) {
    cell[2 * i] = static_cast<uint8_t>(text[i]);
    cell[2 * i + 1] = attribute;
  }
}

// Shows a screen, reads four key codes, shows them and halts.
void KeyEchoProgram() {
  PlatformStart();
  ClearMemory();
  Put(1, 1, "HELLO", 0x1E);
  Put(1, 2, "\xc9\xcd\xbb\x01", 0xCF);
  SetCursorShape(7, 6);
  SetCursor(10, 5);
  char codes[32];
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    int code = ReadKeyRaw();
    n += snprintf(codes + n, sizeof codes - n, "%d,", code);
  }
  Put(1, 3, codes, 0x07);
  Halt(0);
}

TEST(Terminal, PresentShowsTheScreenAndKeysArriveRaw) {
  Terminal t = StartOnTerminal(25, 80, KeyEchoProgram);
  ASSERT_LT(0, t.pid);
  ASSERT_TRUE(WaitFor(t, [&] { return TextAt(t.screen, 1, 1, 5) == "HELLO"; }));
  EXPECT_EQ(0x1E, CellAt(t.screen, 1, 1).attribute);
  EXPECT_EQ(201, CellAt(t.screen, 1, 2).code);
  EXPECT_EQ(1, CellAt(t.screen, 4, 2).code);
  EXPECT_EQ(0xCF, CellAt(t.screen, 4, 2).attribute);
  EXPECT_TRUE(t.screen.cursorVisible);
  EXPECT_EQ(10, t.screen.cursorColumn);
  EXPECT_EQ(5, t.screen.cursorRow);
  EXPECT_FALSE(t.screen.alternateScreenUsed);
  {
    termios mode{};
    ASSERT_EQ(0, tcgetattr(t.master, &mode));
    EXPECT_EQ(0u, mode.c_lflag & (ICANON | ECHO));
    // Ctrl-C, Ctrl-Z and Ctrl-\ still signal, and flush nothing.
    EXPECT_EQ(ISIG | NOFLSH, mode.c_lflag & (ISIG | NOFLSH));
  }

  // Ctrl-A is a key, Enter is CR, not translated.
  Type(t, "\x1b[C");
  Type(t, "\x01\r");
  WaitForEnd(t);
  ASSERT_TRUE(t.ended);
  ASSERT_TRUE(WIFEXITED(t.status)) << t.status;
  EXPECT_EQ(0, WEXITSTATUS(t.status));
  // The ending scrolled the full terminal by one line to put the prompt
  // below the picture: row 3 of the picture is now row 2.
  EXPECT_EQ("0,77,1,13,", TextAt(t.screen, 1, 2, 10));
  EXPECT_EQ(1, t.screen.cursorColumn);
  EXPECT_EQ(25, t.screen.cursorRow);
  EXPECT_TRUE(t.screen.cursorVisible);
  EXPECT_TRUE(TerminalModeRestored(t.master));
  close(t.master);
}

TEST(Terminal, SmallTerminalShowsWhatFitsAndAResizeRedraws) {
  Terminal t = StartOnTerminal(10, 40, [] {
    PlatformStart();
    ClearMemory();
    Put(35, 1, "abcdefghij", 0x07);
    Put(1, 12, "LOW", 0x07);
    ReadKeyRaw();
    Halt(0);
  });
  ASSERT_TRUE(WaitFor(t, [&] { return TextAt(t.screen, 35, 1, 6) == "abcdef"; }));
  Pump(t, 100);
  EXPECT_EQ("    ", TextAt(t.screen, 41, 1, 4));
  EXPECT_FALSE(ScreenContains(t.screen, "LOW"));
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(0, ioctl(t.master, TIOCSWINSZ, &size));
  EXPECT_TRUE(WaitFor(t, [&] { return TextAt(t.screen, 35, 1, 10) == "abcdefghij"; }));
  EXPECT_TRUE(ScreenContains(t.screen, "LOW"));
  Type(t, "x");
  WaitForEnd(t);
  EXPECT_TRUE(t.ended);
  close(t.master);
}

// Every signal that would end the process and can be caught: the terminal is
// restored first, and the process still ends by that signal.
TEST(Terminal, TerminatingSignalsRestoreTheTerminal) {
  for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    SCOPED_TRACE(strsignal(signalNumber));
    Terminal t = StartOnTerminal(25, 80, [] {
      // No core file from SIGQUIT.
      const rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);
      PlatformStart();
      ClearMemory();
      Put(1, 5, "WAITING", 0x1E);
      SetCursorShape(0, 0x20);
      ReadKeyRaw();
      _exit(98);
    });
    ASSERT_TRUE(WaitFor(t, [&] { return ScreenContains(t.screen, "WAITING"); }));
    EXPECT_FALSE(t.screen.cursorVisible);
    EXPECT_FALSE(TerminalModeRestored(t.master));
    kill(t.pid, signalNumber);
    WaitForEnd(t);
    ASSERT_TRUE(t.ended);
    ASSERT_TRUE(WIFSIGNALED(t.status));
    EXPECT_EQ(signalNumber, WTERMSIG(t.status));
    EXPECT_TRUE(t.screen.cursorVisible);
    EXPECT_TRUE(ScreenContains(t.screen, "WAITING"));
    // The prepared reset: colours, the line below the picture, the cursor.
    EXPECT_NE(std::string::npos, t.received.rfind("\x1b[0m\x1b[25;1H")) << t.received;
    EXPECT_TRUE(t.received.ends_with("\x1b[?25h")) << t.received;
    EXPECT_TRUE(TerminalModeRestored(t.master));
    close(t.master);
  }
}

// Ctrl-Z in a process group that no shell could continue: the system drops
// the stop, and the process goes on at once in raw mode with its picture
// drawn again from a cleared terminal.
TEST(Terminal, ASuspendThatDoesNotStopRedrawsEverything) {
  Terminal t = StartOnTerminal(25, 80, [] {
    PlatformStart();
    ClearMemory();
    Put(1, 5, "PICTURE", 0x1E);
    SetCursor(3, 7);
    ReadKeyRaw();
    Halt(0);
  });
  ASSERT_TRUE(WaitFor(t, [&] { return ScreenContains(t.screen, "PICTURE"); }));
  const size_t before = t.received.size();
  Type(t, "\x1a");
  ASSERT_TRUE(WaitFor(t, [&] {
    return t.received.find("\x1b[2J", before) != std::string::npos &&
           ScreenContains(t.screen, "PICTURE") && t.screen.cursorRow == 7;
  })) << t.received.substr(before);
  // The reset for the shell first, then the whole frame.
  const std::string after = t.received.substr(before);
  EXPECT_LT(after.find("\x1b[?25h"), after.find("\x1b[2J")) << after;
  EXPECT_EQ(0x1E, CellAt(t.screen, 1, 5).attribute);
  EXPECT_FALSE(TerminalModeRestored(t.master));
  Type(t, "x");
  WaitForEnd(t);
  ASSERT_TRUE(WIFEXITED(t.status));
  EXPECT_EQ(0, WEXITSTATUS(t.status));
  close(t.master);
}

}  // namespace
