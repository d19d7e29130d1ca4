// Runs a program in a new pseudo-terminal, 80x25 unless asked otherwise
// (TERM=xterm-256color, LANG=C.UTF-8), types keys into it as a person would,
// and keeps what it shows in a TerminalScreen of the same size. Output is
// read whenever a procedure here waits or types.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exec_plan.h"
#include "terminal_emulator.h"

// Keys as an xterm sends them.
constexpr std::string_view KeyEnter = "\r";
constexpr std::string_view KeyEscape = "\x1b";
constexpr std::string_view KeyBackspace = "\x7f";
constexpr std::string_view KeyTab = "\t";
constexpr std::string_view KeyUp = "\x1b[A";
constexpr std::string_view KeyDown = "\x1b[B";
constexpr std::string_view KeyRight = "\x1b[C";
constexpr std::string_view KeyLeft = "\x1b[D";
constexpr std::string_view KeyHome = "\x1b[H";
constexpr std::string_view KeyEnd = "\x1b[F";
constexpr std::string_view KeyInsert = "\x1b[2~";
constexpr std::string_view KeyDelete = "\x1b[3~";
constexpr std::string_view KeyCtrlC = "\x03";

// One read from the terminal: when (milliseconds after the start) and how much.
struct OutputChunk {
  int64_t atMs;
  int bytes;
};

// A program in a pseudo-terminal. Move-only; going out of scope ends a
// program still running, so a failed assertion leaves no process behind.
struct PtyProcess {
  int pid = -1;  // -1: not started (startError says why) or already reaped
  int masterFd = -1;
  std::string startError;
  bool exited = false;  // reaped; exitCode or exitSignal says how it ended
  int exitCode = -1;    // from exit(), -1 after a signal
  int exitSignal = 0;
  bool outputEnded = false;  // the terminal closed (every byte read), or never opened
  int64_t startedAtMs = 0;   // steady clock
  TerminalScreen screen;
  std::string transcript;  // every byte the program wrote
  std::vector<OutputChunk> chunks;

  PtyProcess() = default;
  PtyProcess(PtyProcess&& other) noexcept;
  PtyProcess& operator=(PtyProcess&& other) noexcept;
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;
  ~PtyProcess();
};

// The terminal a program starts in: its size, how it reads bytes, and its
// own background (a light theme, a terminal without back-colour erase).
struct PtyTerminal {
  int columns = TerminalColumns;
  int rows = TerminalRows;
  TerminalEncoding encoding = TerminalEncoding::Utf8;
  uint8_t themeBackground = 0;
  bool backColourErase = true;
};

// Starts the program (no shell) with TERM=xterm-256color, LANG=C.UTF-8 and no
// COLUMNS, LINES, LC_ALL or LC_CTYPE (each unless the setup names it), as the
// session leader of a terminal of 80 columns and 25 rows.
PtyProcess StartInPty(const ChildSetup& setup);
// The same in a terminal of terminalRows rows: one row more lets a program
// leave its prompt below a full 80x25 screen without scrolling that screen up.
PtyProcess StartInPty(const ChildSetup& setup, int terminalRows);
PtyProcess StartInPty(const ChildSetup& setup, const PtyTerminal& terminal);
PtyProcess StartInPty(const std::vector<std::string>& argv, const std::string& workingDir = {},
                      const std::vector<std::string>& environment = {});

// Types bytes. Escape sequences and UTF-8 characters go as one key each;
// delayMs > 0 waits that long after each key, reading output meanwhile.
void SendKeys(PtyProcess& p, std::string_view bytes, int delayMs = 0);
// The keys of bytes: each escape sequence (ESC [ ... final, ESC O x) or
// UTF-8 character as one piece, every other byte alone.
std::vector<std::string_view> SplitKeys(std::string_view bytes);

// Resizes the terminal as a window is resized: the program gets SIGWINCH.
void ResizePty(PtyProcess& p, int columns, int rows);

// Reads output for waitMs (at least once, without waiting when waitMs is 0).
void PumpOutput(PtyProcess& p, int waitMs);
// Reads output until done(screen) holds or timeoutMs passes; done is checked
// first, so an already true condition returns at once.
bool WaitUntil(PtyProcess& p, const std::function<bool(const TerminalScreen&)>& done,
               int timeoutMs);
// Waits until some row shows text (UTF-8, or CP437 bytes).
bool WaitForText(PtyProcess& p, std::string_view text, int timeoutMs);
// Waits until no output came for quietMs.
bool WaitForQuiet(PtyProcess& p, int quietMs, int timeoutMs);
// Waits for the program to end, reading its last output. exitCode gets the
// exit code, or 128 + the signal number after a signal.
bool WaitForExit(PtyProcess& p, int timeoutMs, int* exitCode = nullptr);
// Kills the program's process group if it still runs, reaps it and closes the
// terminal. Safe to call twice.
void StopPty(PtyProcess& p);

int64_t BytesReceived(const PtyProcess& p);
int64_t ChunksReceived(const PtyProcess& p);

CellView CellAt(const PtyProcess& p, int column, int row);
std::string RowText(const PtyProcess& p, int row);
std::string RowCp437(const PtyProcess& p, int row);
std::string TextAt(const PtyProcess& p, int column, int row, int length);
bool ScreenContains(const PtyProcess& p, std::string_view text);
// The screen as DumpScreen shows it, then how the program stands and how
// much it wrote.
std::string DumpScreen(const PtyProcess& p);
