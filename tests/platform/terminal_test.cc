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

// Forks body onto a new xterm of the given size whose locale is `locale`; it
// must end through the platform.
Terminal StartOnTerminal(int rows, int columns, const std::function<void()>& body,
                         const char* locale = "C.UTF-8") {
  Terminal t;
  ResizeTerminal(t.screen, columns, rows);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  t.pid = forkpty(&t.master, nullptr, nullptr, &size);
  if (t.pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", locale, 1);
    body();
    _exit(99);
  }
  return t;
}

void Resize(Terminal& t, int rows, int columns) {
  ResizeTerminal(t.screen, columns, rows);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ASSERT_EQ(0, ioctl(t.master, TIOCSWINSZ, &size));
}

// Reads what came within waitMs; false when the terminal closed or never
// opened.
bool Pump(Terminal& t, int waitMs) {
  if (t.master < 0) return false;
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

// Reads until nothing more comes for 100 ms: a frame larger than the
// pseudo-terminal's buffer arrives in several reads, and on a busy machine the
// first can be read before the rest is written.
void Settle(Terminal& t) {
  for (int i = 0; i < 100; ++i) {
    const size_t before = t.received.size();
    if (!Pump(t, 100) || t.received.size() == before) return;
  }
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
  ASSERT_LT(0, t.pid) << "forkpty failed";
  ASSERT_TRUE(WaitFor(t, [&] { return TextAt(t.screen, 1, 1, 5) == "HELLO"; }));
  Settle(t);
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
  ASSERT_NO_FATAL_FAILURE(Type(t, "\x1b[C"));
  ASSERT_NO_FATAL_FAILURE(Type(t, "\x01\r"));
  WaitForEnd(t);
  ASSERT_TRUE(t.ended);
  ASSERT_TRUE(WIFEXITED(t.status)) << t.status;
  EXPECT_EQ(0, WEXITSTATUS(t.status));
  // The prompt's place is the start of the row below the last text, row 3;
  // nothing scrolled.
  EXPECT_EQ("HELLO", TextAt(t.screen, 1, 1, 5));
  EXPECT_EQ("0,77,1,13,", TextAt(t.screen, 1, 3, 10));
  EXPECT_EQ(1, t.screen.cursorColumn);
  EXPECT_EQ(4, t.screen.cursorRow);
  EXPECT_TRUE(t.screen.cursorVisible);
  EXPECT_TRUE(TerminalModeRestored(t.master));
  close(t.master);
}

// Shows a picture, reads keys and shows their codes on row 3, then halts.
void ReadKeysProgram(int keys) {
  PlatformStart();
  ClearMemory();
  Put(35, 1, "PICTURE", 0x1E);
  Put(1, 24, "ROW 24", 0x07);
  Put(1, 25, "ROW 25", 0x07);
  SetCursor(1, 2);
  char codes[64] = "";
  int n = 0;
  for (int i = 0; i < keys; ++i) n += snprintf(codes + n, sizeof codes - n, "%d,", ReadKeyRaw());
  Put(1, 3, codes, 0x07);
  Halt(0);
}

bool Running(Terminal& t) {
  return waitpid(t.pid, &t.status, WNOHANG) == 0;
}

TEST(Terminal, TooSmallShowsOnlyAMessageAndKeysWaitUntilItGrows) {
  Terminal t = StartOnTerminal(20, 60, [] { ReadKeysProgram(4); });
  ASSERT_TRUE(WaitFor(t, [&] { return ScreenContains(t.screen, "This terminal is 60x20."); }))
      << DumpScreen(t.screen);
  // Three lines centred on rows 9 to 11 of 20.
  int column = 0, row = 0;
  ASSERT_TRUE(FindOnScreen(t.screen, "The installer needs at least 80x24.", &column, &row));
  EXPECT_EQ(13, column);
  EXPECT_EQ(10, row);
  EXPECT_TRUE(ScreenContains(t.screen, "Make it larger, or press Escape to quit."));
  EXPECT_FALSE(ScreenContains(t.screen, "PICTURE"));
  EXPECT_FALSE(t.screen.cursorVisible);

  // Typed blind, the keys wait; the program is still waiting for its first.
  Type(t, "ab\x1b[A");
  Pump(t, 300);
  EXPECT_TRUE(Running(t));
  EXPECT_FALSE(ScreenContains(t.screen, "PICTURE"));

  // Larger but still too short: a new message with the new size.
  Resize(t, 23, 80);
  ASSERT_TRUE(WaitFor(t, [&] { return ScreenContains(t.screen, "This terminal is 80x23."); }))
      << DumpScreen(t.screen);
  EXPECT_TRUE(Running(t));

  // Large enough: the whole picture, then the keys in the order typed.
  Resize(t, 25, 80);
  WaitForEnd(t);
  ASSERT_TRUE(t.ended);
  EXPECT_EQ(0, WEXITSTATUS(t.status));
  // The picture fills all 25 rows, so the ending scrolled it up by one.
  EXPECT_EQ("97,98,0,72,", TextAt(t.screen, 1, 2, 11)) << DumpScreen(t.screen);
  EXPECT_EQ("ROW 24", TextAt(t.screen, 1, 23, 6));
  EXPECT_FALSE(ScreenContains(t.screen, "This terminal"));
  EXPECT_NE(std::string::npos, t.received.find("PICTURE", t.received.rfind("80x23")));
  close(t.master);
}

TEST(Terminal, EscapeWhileTooSmallActsAtOnce) {
  Terminal t = StartOnTerminal(20, 60, [] { ReadKeysProgram(1); });
  ASSERT_TRUE(WaitFor(t, [&] { return ScreenContains(t.screen, "This terminal is 60x20."); }));
  Type(t, "x");
  Pump(t, 100);
  Type(t, "\x1b");
  WaitForEnd(t);
  ASSERT_TRUE(t.ended);
  EXPECT_EQ(0, WEXITSTATUS(t.status));
  // Escape came first; the key held before it went with it. The ending
  // leaves as much of the last picture as fits, with the prompt below.
  EXPECT_EQ("27,", TextAt(t.screen, 1, 3, 3)) << DumpScreen(t.screen);
  EXPECT_EQ("PICTURE", TextAt(t.screen, 35, 1, 7));
  EXPECT_FALSE(ScreenContains(t.screen, "This terminal"));
  EXPECT_EQ(4, t.screen.cursorRow);
  EXPECT_TRUE(t.screen.cursorVisible);
  EXPECT_TRUE(TerminalModeRestored(t.master));
  close(t.master);
}

TEST(Terminal, TwentyFourRowsShowThePictureWithoutItsLastRow) {
  Terminal t = StartOnTerminal(24, 80, [] { ReadKeysProgram(1); });
  ASSERT_TRUE(WaitFor(t, [&] { return ScreenContains(t.screen, "PICTURE"); }));
  Settle(t);
  EXPECT_EQ("ROW 24", TextAt(t.screen, 1, 24, 6));
  EXPECT_FALSE(ScreenContains(t.screen, "ROW 25"));
  EXPECT_FALSE(ScreenContains(t.screen, "This terminal"));
  Type(t, "k");
  WaitForEnd(t);
  ASSERT_TRUE(t.ended);
  EXPECT_EQ("107,", TextAt(t.screen, 1, 2, 4)) << "the ending scrolled the full terminal by one";
  close(t.master);
}

TEST(Terminal, ALargerTerminalIsBlackAroundThePicture) {
  // A light theme on a terminal that erases in its own colours: only cells
  // written in black are black.
  Terminal t = StartOnTerminal(43, 132, [] { ReadKeysProgram(1); });
  SetTerminalTheme(t.screen, LightGrey, false);
  ASSERT_TRUE(WaitFor(t, [&] { return ScreenContains(t.screen, "PICTURE"); }));
  Settle(t);
  for (int row = 1; row <= 43; ++row) {
    for (int column = row <= 25 ? 81 : 1; column <= 132; ++column) {
      ASSERT_EQ(Black, CellAt(t.screen, column, row).bg)
          << "column " << column << " row " << row << DumpScreen(t.screen);
    }
  }
  EXPECT_EQ(0x1E, CellAt(t.screen, 35, 1).attribute);
  EXPECT_EQ(0x07, CellAt(t.screen, 80, 25).attribute) << "the picture's own blanks";
  EXPECT_EQ("ROW 25", TextAt(t.screen, 1, 25, 6));
  Type(t, "k");
  WaitForEnd(t);
  ASSERT_TRUE(t.ended);
  // Nothing scrolled: the prompt comes on row 26, below the picture's last
  // text, in the terminal's own colours.
  EXPECT_EQ("PICTURE", TextAt(t.screen, 35, 1, 7));
  EXPECT_EQ(26, t.screen.cursorRow);
  EXPECT_EQ(1, t.screen.cursorColumn);
  close(t.master);
}

// The ending of a picture whose text ends on row 3 (the closing screen), and
// of one that fills all 25 rows, on terminals of 25 and 26 rows.
TEST(Terminal, EndingPutsThePromptBelowTheLastTextRow) {
  struct Case {
    int terminalRows;
    bool fullPicture;
    int promptRow;
    int firstRowThen;  // where the picture's first row ended up
  } cases[] = {{25, false, 4, 1}, {26, false, 4, 1}, {25, true, 25, 0}, {26, true, 26, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.terminalRows << " rows, full " << c.fullPicture);
    Terminal t = StartOnTerminal(c.terminalRows, 80, [&c] {
      PlatformStart();
      ClearMemory();
      Put(1, 1, "FIRST", 0x0A);
      Put(1, 3, "THIRD", 0x0B);
      if (c.fullPicture) Put(1, 25, "LAST", 0x08);
      SetCursor(1, 3);
      PresentScreen();
      Halt(0);
    });
    WaitForEnd(t);
    ASSERT_TRUE(t.ended);
    EXPECT_EQ(c.promptRow, t.screen.cursorRow) << DumpScreen(t.screen);
    EXPECT_EQ(1, t.screen.cursorColumn);
    if (c.firstRowThen > 0) {
      EXPECT_EQ("FIRST", TextAt(t.screen, 1, c.firstRowThen, 5)) << DumpScreen(t.screen);
    } else {
      EXPECT_FALSE(ScreenContains(t.screen, "FIRST")) << "scrolled away by the prompt's line";
      EXPECT_EQ("THIRD", TextAt(t.screen, 1, 2, 5));
    }
    close(t.master);
  }
}

// The same picture in terminals whose locale is not UTF-8: only bytes of the
// terminal's set, boxes in the line-drawing set.
TEST(Terminal, NotUtf8BoxesInLineDrawingAndOnlyBytesOfTheCharset) {
  struct Case {
    const char* locale;
    TerminalEncoding encoding;
    int eAcute;             // how code 130, é, comes back
    int half;               // and 171, ½
    const char* forbidden;  // bytes the set does not have
  } cases[] = {
      {"C", TerminalEncoding::Utf8, 'e', '%', ""},
      {"POSIX", TerminalEncoding::Utf8, 'e', '%', ""},
      {"en_US.ISO-8859-1", TerminalEncoding::Latin1, 130, 171, ""},
      {"de_DE.iso885915@euro", TerminalEncoding::Latin1, 130, '%',
       "\xa4\xa6\xa8\xb4\xb8\xbc\xbd\xbe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    Terminal t = StartOnTerminal(
        25, 80,
        [] {
          PlatformStart();
          ClearMemory();
          Put(1, 1, "\xc9\xcd\xbb \xda\xc4\xbf \xb0\xb1 \x82\xab\x01 ok", 0x1B);
          Put(1, 2, "\xc8\xcd\xbc \xc0\xc4\xd9", 0x1B);
          PresentScreen();
          Halt(0);
        },
        c.locale);
    t.screen.encoding = c.encoding;
    WaitForEnd(t);
    ASSERT_TRUE(t.ended);
    const int row1[] = {218, 196, 191,      ' ',    218, 196, 191, ' ', 177,
                        177, ' ', c.eAcute, c.half, 'o', ' ', 'o', 'k'};
    for (int i = 0; i < 17; ++i) {
      EXPECT_EQ(row1[i], CellAt(t.screen, 1 + i, 1).code) << "column " << 1 + i;
    }
    EXPECT_EQ(0x1B, CellAt(t.screen, 2, 1).attribute);
    const int row2[] = {192, 196, 217, ' ', 192, 196, 217};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(row2[i], CellAt(t.screen, 1 + i, 2).code) << i;
    EXPECT_EQ(0, t.screen.invalidBytes);
    for (unsigned char b : t.received) {
      bool valid = c.encoding == TerminalEncoding::Utf8 ? b < 0x80 : b < 0x80 || b >= 0xA0;
      ASSERT_TRUE(valid && std::strchr(c.forbidden, b) == nullptr) << "byte " << int(b);
    }
    EXPECT_NE(std::string::npos, t.received.find("\x1b(0"));
    EXPECT_FALSE(t.screen.lineDrawing) << "the ordinary set at the end";
    close(t.master);
  }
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
    ASSERT_LT(0, t.pid) << "forkpty failed";
    ASSERT_TRUE(WaitFor(t, [&] { return ScreenContains(t.screen, "WAITING"); }));
    Settle(t);
    EXPECT_FALSE(t.screen.cursorVisible);
    EXPECT_FALSE(TerminalModeRestored(t.master));
    kill(t.pid, signalNumber);
    WaitForEnd(t);
    ASSERT_TRUE(t.ended);
    ASSERT_TRUE(WIFSIGNALED(t.status));
    EXPECT_EQ(signalNumber, WTERMSIG(t.status));
    EXPECT_TRUE(ScreenContains(t.screen, "WAITING"));
    // The prepared reset: colours, the prompt's line below the last text,
    // the cursor shown.
    EXPECT_EQ(6, t.screen.cursorRow) << t.received;
    EXPECT_TRUE(t.screen.cursorVisible);
    EXPECT_TRUE(t.received.ends_with("\x1b[?25h")) << t.received;
    EXPECT_TRUE(TerminalModeRestored(t.master));
    close(t.master);
  }
}

// A terminal far larger than the pseudo-terminal's buffer, never read: the
// first blackout blocks in its write, and the signal cuts it short. The reset
// must still come.
TEST(Terminal, ASignalDuringTheFirstFrameStillRestoresTheTerminal) {
  Terminal t = StartOnTerminal(400, 1000, [] {
    PlatformStart();
    ClearMemory();
    Put(1, 5, "WAITING", 0x1E);
    ReadKeyRaw();
    _exit(98);
  });
  ASSERT_LT(0, t.pid) << "forkpty failed";
  usleep(300 * 1000);
  kill(t.pid, SIGTERM);
  WaitForEnd(t);
  ASSERT_TRUE(t.ended);
  ASSERT_TRUE(WIFSIGNALED(t.status));
  EXPECT_EQ(SIGTERM, WTERMSIG(t.status));
  EXPECT_TRUE(t.screen.cursorVisible);
  EXPECT_TRUE(t.received.ends_with("\x1b[?25h")) << t.received.substr(t.received.size() - 64);
  EXPECT_TRUE(TerminalModeRestored(t.master));
  close(t.master);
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
  ASSERT_LT(0, t.pid) << "forkpty failed";
  ASSERT_TRUE(WaitFor(t, [&] { return ScreenContains(t.screen, "PICTURE"); }));
  const size_t before = t.received.size();
  ASSERT_NO_FATAL_FAILURE(Type(t, "\x1a"));
  ASSERT_TRUE(WaitFor(t, [&] {
    return t.received.find("\x1b[2J", before) != std::string::npos &&
           ScreenContains(t.screen, "PICTURE") && t.screen.cursorRow == 7;
  })) << t.received.substr(before);
  // The reset for the shell first, then the whole frame.
  const std::string after = t.received.substr(before);
  EXPECT_LT(after.find("\x1b[?25h"), after.find("\x1b[2J")) << after;
  EXPECT_EQ(0x1E, CellAt(t.screen, 1, 5).attribute);
  EXPECT_FALSE(TerminalModeRestored(t.master));
  ASSERT_NO_FATAL_FAILURE(Type(t, "x"));
  WaitForEnd(t);
  ASSERT_TRUE(WIFEXITED(t.status));
  EXPECT_EQ(0, WEXITSTATUS(t.status));
  close(t.master);
}

}  // namespace
