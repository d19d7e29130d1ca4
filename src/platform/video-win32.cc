// The presenter on the Windows console: the text memory goes to the console's
// screen buffer as cells of a character and an attribute, which is what the
// PC's text screen was. The picture starts at the top-left of the console
// window; the last picture stays when the program ends.
#include <io.h>
#include <windows.h>

#include <cstring>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/presenter.h"
#include "platform/stop_message.h"
#include "platform/terminal_size.h"
#include "platform/video.h"
#include "platform/write_all.h"

namespace {

uint8_t spareScreen[ScreenBytes];

}  // namespace

uint8_t* const SpareScreen = spareScreen;

namespace {

// Blanks around the picture and behind the message: light grey on black.
constexpr WORD BlankAttribute = 0x07;
// The console cannot blink, and bit 7 would be a bright background there.
constexpr uint8_t BlinkBit = 0x80;

struct Presenter {
  HANDLE console = INVALID_HANDLE_VALUE;  // not started: nothing is drawn
  bool ownsConsole = false;               // opened as CONOUT$, closed at the end
  // The console as it was found, given back at the end.
  UINT savedCodePage = 0;
  WORD savedAttribute = BlankAttribute;
  CONSOLE_CURSOR_INFO savedCursor{};
  bool saved = false;
  // Buffer position of screen cell (1, 1), and the window's size in cells.
  COORD origin{};
  TerminalSize window{0, 0};
  bool pictureValid = false;  // false: the next picture clears the window and draws all
  uint8_t shown[ScreenBytes];
  int cursorColumn = -1, cursorRow = -1;  // last set, 0-based screen position
  BOOL cursorVisible = TRUE;
  bool cursorKnown = false;
};

Presenter presenter;
volatile LONG resized = 0;

COORD BufferPosition(int column, int row) {
  return COORD{static_cast<SHORT>(presenter.origin.X + column),
               static_cast<SHORT>(presenter.origin.Y + row)};
}

void ClearConsoleWindow() {
  for (int row = 0; row < presenter.window.rows; ++row) {
    DWORD n;
    FillConsoleOutputCharacterW(presenter.console, L' ', presenter.window.columns,
                                BufferPosition(0, row), &n);
    FillConsoleOutputAttribute(presenter.console, BlankAttribute, presenter.window.columns,
                               BufferPosition(0, row), &n);
  }
}

// Cells first to last of one screen row, from the text memory.
void WriteCells(int row, int first, int last) {
  CHAR_INFO cells[ScreenColumns];
  const uint8_t* memory = ScreenMemory + row * ScreenRowBytes;
  for (int column = first; column <= last; ++column) {
    cells[column - first].Char.UnicodeChar = static_cast<WCHAR>(Cp437ToUnicode(memory[column * 2]));
    cells[column - first].Attributes = memory[column * 2 + 1] & ~BlinkBit;
  }
  const COORD at = BufferPosition(first, row);
  SMALL_RECT area{at.X, at.Y, static_cast<SHORT>(at.X + last - first), at.Y};
  WriteConsoleOutputW(presenter.console, cells, COORD{static_cast<SHORT>(last - first + 1), 1},
                      COORD{0, 0}, &area);
}

// The console's cursor follows the cursor of display page 0; one outside the
// rows shown is hidden. Only what changed is set.
void UpdateCursor(int rowsShown) {
  const int column = HardwareCursorColumn();
  const int row = HardwareCursorRow();
  const BOOL visible = !HardwareCursorHidden() && column < ScreenColumns && row < rowsShown;
  if (!presenter.cursorKnown || visible != presenter.cursorVisible) {
    CONSOLE_CURSOR_INFO info{presenter.savedCursor.dwSize, visible};
    SetConsoleCursorInfo(presenter.console, &info);
    presenter.cursorVisible = visible;
  }
  if (visible &&
      (!presenter.cursorKnown || column != presenter.cursorColumn || row != presenter.cursorRow)) {
    SetConsoleCursorPosition(presenter.console, BufferPosition(column, row));
    presenter.cursorColumn = column;
    presenter.cursorRow = row;
  }
  presenter.cursorKnown = true;
}

void HideCursor() {
  CONSOLE_CURSOR_INFO info{presenter.savedCursor.dwSize, FALSE};
  SetConsoleCursorInfo(presenter.console, &info);
  presenter.cursorVisible = FALSE;
}

void RestoreConsoleState() {
  if (!presenter.saved) return;
  SetConsoleCursorInfo(presenter.console, &presenter.savedCursor);
  SetConsoleTextAttribute(presenter.console, presenter.savedAttribute);
  if (presenter.savedCodePage != 0) SetConsoleOutputCP(presenter.savedCodePage);
}

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// The descriptor's console, or the process's console when the descriptor is
// redirected: the screen shows on the console, as the PC's text memory did.
HANDLE OpenConsole(int outputFd, bool* owned) {
  *owned = false;
  HANDLE handle = HandleOf(outputFd);
  if (IsConsole(handle)) return handle;
  handle = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  *owned = handle != INVALID_HANDLE_VALUE;
  return handle;
}

}  // namespace

// The picture's rows and columns that fit the window, only the cells that
// changed since the last picture (all of them after a clear).
void DrawPicture() {
  if (!presenter.pictureValid) {
    ClearConsoleWindow();
    presenter.cursorKnown = false;
  }
  const int rows = VisibleRows(presenter.window);
  for (int row = 0; row < rows; ++row) {
    const uint8_t* now = ScreenMemory + row * ScreenRowBytes;
    const uint8_t* before = presenter.shown + row * ScreenRowBytes;
    int first = 0;
    int last = VisibleColumns(presenter.window) - 1;
    if (presenter.pictureValid) {
      while (first <= last && std::memcmp(now + first * 2, before + first * 2, 2) == 0) ++first;
      while (last >= first && std::memcmp(now + last * 2, before + last * 2, 2) == 0) --last;
    }
    if (first <= last) WriteCells(row, first, last);
  }
  std::memcpy(presenter.shown, ScreenMemory, ScreenBytes);
  presenter.pictureValid = true;
  UpdateCursor(rows);
}

// Instead of a picture that would not fit, on a cleared window.
void DrawTooSmallMessage() {
  ClearConsoleWindow();
  HideCursor();
  MessageLine lines[TooSmallMessageLines];
  const int count = LayOutTooSmallMessage(presenter.window, lines);
  for (int i = 0; i < count; ++i) {
    WCHAR wide[ShortTextMax];
    for (int c = 0; c < lines[i].text.length; ++c) wide[c] = lines[i].text.chars[c];
    DWORD n;
    WriteConsoleOutputCharacterW(presenter.console, wide, lines[i].text.length,
                                 BufferPosition(lines[i].column, lines[i].row), &n);
  }
  presenter.pictureValid = false;
}

// A change of the window's size (or a resize event) redraws everything
// from the window's new top-left.
bool QueryPresentSize(TerminalSize* size, bool* redraw) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(presenter.console, &info)) return false;
  const TerminalSize window{info.srWindow.Bottom - info.srWindow.Top + 1,
                            info.srWindow.Right - info.srWindow.Left + 1};
  if (InterlockedExchange(&resized, 0) != 0 || window.columns != presenter.window.columns ||
      window.rows != presenter.window.rows) {
    presenter.window = window;
    presenter.origin = COORD{info.srWindow.Left, info.srWindow.Top};
    presenter.pictureValid = false;
    *redraw = true;
  }
  *size = presenter.window;
  return true;
}

void NotePresented() {}

// Where the prompt comes after the program, as it did on the PC. Past the
// buffer's end the line end scrolls it up by a line.
void LeaveLastPicture() {
  const PromptPlace place =
      PromptPlaceAfter(TextRows(presenter.shown, presenter.window), presenter.window);
  SetConsoleCursorPosition(presenter.console, BufferPosition(0, place.row));
  if (place.scroll) {
    DWORD n;
    WriteConsoleW(presenter.console, L"\n", 1, &n, nullptr);
  }
}

bool OpenHostPresenter(int outputFd) {
  presenter = Presenter{};
  resized = 0;
  HANDLE console = OpenConsole(outputFd, &presenter.ownsConsole);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) {
    if (presenter.ownsConsole) CloseHandle(console);
    presenter.ownsConsole = false;
    return false;
  }
  presenter.console = console;
  presenter.savedAttribute = info.wAttributes;
  GetConsoleCursorInfo(console, &presenter.savedCursor);
  presenter.savedCodePage = GetConsoleOutputCP();
  presenter.saved = true;
  // The cells are written as Unicode, but what the program and the system
  // print to this console (the stop's message among it) is code page 437.
  SetConsoleOutputCP(437);
  return true;
}

void CloseHostPresenter() {
  RestoreConsoleState();
  if (presenter.ownsConsole) CloseHandle(presenter.console);
  presenter.console = INVALID_HANDLE_VALUE;
}

void NoteTerminalResized() {
  InterlockedExchange(&resized, 1);
}

void NoteTerminalContinued() {
  NoteTerminalResized();
}

void ResetTerminalAfterSignal() {
  if (presenter.console != INVALID_HANDLE_VALUE) RestoreConsoleState();
}

bool TerminalCanShowScreens(int inputFd, int outputFd) {
  bool owned = false;
  const HANDLE console = OpenConsole(outputFd, &owned);
  CONSOLE_SCREEN_BUFFER_INFO info;
  const bool shows = console != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(console, &info);
  if (owned) CloseHandle(console);
  // Keys from a person and no console to show the screens on: nobody sees
  // what the keys do. Without either it is a script's run.
  return shows || !IsConsole(HandleOf(inputFd));
}

void ReportScreensCannotShow(int errorFd) {
  const ShortText path = ProgramPath();
  int start = path.length;
  while (start > 0 && path.chars[start - 1] != '\\') --start;
  WriteAll(errorFd, path.chars + start, path.length - start);
  WriteAll(errorFd, ScreensCannotShowText, sizeof ScreensCannotShowText - 1);
  WriteAll(errorFd, "\n", 1);
}
