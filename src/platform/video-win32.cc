// The presenter on the Windows console: the text memory goes to the console's
// screen buffer as cells of a character and an attribute, which is what the
// PC's text screen was. The picture starts at the top-left of the console
// window; the last picture stays when the program ends.
#include "platform/video-win32.h"

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/video.h"

namespace {

// About 60 presents a second while writes go on.
constexpr uint64_t PresentIntervalMicroseconds = 1000000 / 60;
// The smallest window that shows the picture: at 24 rows all but the last
// row, which holds only the background pattern.
constexpr int MinimumColumns = ScreenColumns;
constexpr int MinimumRows = ScreenRows - 1;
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
  int windowColumns = 0, windowRows = 0;
  bool tooSmall = false;
  bool messageShown = false;
  bool pictureValid = false;  // false: the next picture clears the window and draws all
  uint8_t shown[ScreenBytes];
  int cursorColumn = -1, cursorRow = -1;  // last set, 0-based screen position
  BOOL cursorVisible = TRUE;
  bool cursorKnown = false;
  bool everPresented = false;
  bool writtenSinceStart = false;
  uint64_t lastPresentTime = 0;
};

Presenter presenter;
volatile LONG resized = 0;

COORD BufferPosition(int column, int row) {
  return COORD{static_cast<SHORT>(presenter.origin.X + column),
               static_cast<SHORT>(presenter.origin.Y + row)};
}

void ClearConsoleWindow() {
  for (int row = 0; row < presenter.windowRows; ++row) {
    DWORD n;
    FillConsoleOutputCharacterW(presenter.console, L' ', presenter.windowColumns,
                                BufferPosition(0, row), &n);
    FillConsoleOutputAttribute(presenter.console, BlankAttribute, presenter.windowColumns,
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

// The picture's columns and rows that fit the window, only the cells that
// changed since the last picture (all of them after a clear).
void DrawPicture(int columns, int rows) {
  if (!presenter.pictureValid) {
    ClearConsoleWindow();
    presenter.cursorKnown = false;
  }
  for (int row = 0; row < rows; ++row) {
    const uint8_t* now = ScreenMemory + row * ScreenRowBytes;
    const uint8_t* before = presenter.shown + row * ScreenRowBytes;
    int first = 0;
    int last = columns - 1;
    if (presenter.pictureValid) {
      while (first <= last && std::memcmp(now + first * 2, before + first * 2, 2) == 0) ++first;
      while (last >= first && std::memcmp(now + last * 2, before + last * 2, 2) == 0) --last;
    }
    if (first <= last) WriteCells(row, first, last);
  }
  std::memcpy(presenter.shown, ScreenMemory, ScreenBytes);
  presenter.pictureValid = true;
  presenter.messageShown = false;
  UpdateCursor(rows);
}

// Instead of a picture that would not fit: what the window is, what it needs
// and how to leave, centred on a cleared window.
void ShowTooSmallMessage() {
  if (presenter.messageShown) return;
  ClearConsoleWindow();
  HideCursor();
  char lines[3][64];
  std::snprintf(lines[0], sizeof lines[0], "The window is %dx%d.", presenter.windowColumns,
                presenter.windowRows);
  std::snprintf(lines[1], sizeof lines[1], "The installer needs at least %dx%d.", MinimumColumns,
                MinimumRows);
  std::snprintf(lines[2], sizeof lines[2], "Enlarge it, or press Escape to quit.");
  const int top = presenter.windowRows > 3 ? (presenter.windowRows - 3) / 2 : 0;
  for (int i = 0; i < 3 && top + i < presenter.windowRows; ++i) {
    int length = static_cast<int>(std::strlen(lines[i]));
    if (length > presenter.windowColumns) length = presenter.windowColumns;
    WCHAR wide[64];
    for (int c = 0; c < length; ++c) wide[c] = static_cast<WCHAR>(lines[i][c]);
    DWORD n;
    WriteConsoleOutputCharacterW(presenter.console, wide, length,
                                 BufferPosition((presenter.windowColumns - length) / 2, top + i),
                                 &n);
  }
  presenter.messageShown = true;
  presenter.pictureValid = false;
}

// The window's size now; a change (or a resize event) redraws everything
// from the window's new top-left.
bool QueryWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(presenter.console, &info)) return false;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (InterlockedExchange(&resized, 0) != 0 || columns != presenter.windowColumns ||
      rows != presenter.windowRows) {
    presenter.windowColumns = columns;
    presenter.windowRows = rows;
    presenter.origin = COORD{info.srWindow.Left, info.srWindow.Top};
    presenter.pictureValid = false;
    presenter.messageShown = false;
  }
  presenter.tooSmall = columns < MinimumColumns || rows < MinimumRows;
  return true;
}

int Smaller(int a, int b) {
  return a < b ? a : b;
}

bool IsBlankCell(const uint8_t* cell) {
  return (cell[0] == ' ' || cell[0] == 0 || cell[0] == 255) && (cell[1] & 0x70) == 0;
}

// The row after the picture's last row that shows anything, where the prompt
// comes after the program, as it did on the PC. Past the buffer's end the
// buffer scrolls up by a line.
void PlaceCursorBelowPicture(int rows) {
  int last = rows - 1;
  while (last >= 0) {
    const uint8_t* row = ScreenMemory + last * ScreenRowBytes;
    int column = 0;
    while (column < ScreenColumns && IsBlankCell(row + column * 2)) ++column;
    if (column < ScreenColumns) break;
    --last;
  }
  if (last < 0) {
    SetConsoleCursorPosition(presenter.console, BufferPosition(0, 0));
    return;
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  const COORD below = BufferPosition(0, last + 1);
  if (GetConsoleScreenBufferInfo(presenter.console, &info) && below.Y < info.dwSize.Y) {
    SetConsoleCursorPosition(presenter.console, below);
  } else {
    SetConsoleCursorPosition(presenter.console, BufferPosition(0, last));
    DWORD n;
    WriteConsoleW(presenter.console, L"\n", 1, &n, nullptr);
  }
}

void RestoreConsoleState() {
  if (!presenter.saved) return;
  SetConsoleCursorInfo(presenter.console, &presenter.savedCursor);
  SetConsoleTextAttribute(presenter.console, presenter.savedAttribute);
  if (presenter.savedCodePage != 0) SetConsoleOutputCP(presenter.savedCodePage);
}

// The descriptor's console, or the process's console when the descriptor is
// redirected: the screen shows on the console, as the PC's text memory did.
HANDLE OpenConsole(int outputFd, bool* owned) {
  *owned = false;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(outputFd));
  DWORD mode;
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) return handle;
  handle = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  *owned = handle != INVALID_HANDLE_VALUE;
  return handle;
}

}  // namespace

void StartPresenter(int outputFd) {
  presenter = Presenter{};
  resized = 0;
  HANDLE console = OpenConsole(outputFd, &presenter.ownsConsole);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) {
    if (presenter.ownsConsole) CloseHandle(console);
    presenter.ownsConsole = false;
    return;
  }
  presenter.console = console;
  presenter.savedAttribute = info.wAttributes;
  GetConsoleCursorInfo(console, &presenter.savedCursor);
  presenter.savedCodePage = GetConsoleOutputCP();
  presenter.saved = true;
  // The cells are written as Unicode, but what the program and the system
  // print to this console (the stop's message among it) is code page 437.
  SetConsoleOutputCP(437);
}

void NoteScreenWritten() {
  if (presenter.console == INVALID_HANDLE_VALUE) return;
  presenter.writtenSinceStart = true;
  if (MonotonicMicroseconds() - presenter.lastPresentTime >= PresentIntervalMicroseconds) {
    PresentScreen();
  }
}

void PresentScreen() {
  if (presenter.console == INVALID_HANDLE_VALUE || !QueryWindow()) return;
  if (presenter.tooSmall) {
    ShowTooSmallMessage();
  } else {
    DrawPicture(ScreenColumns, Smaller(ScreenRows, presenter.windowRows));
  }
  presenter.everPresented = true;
  presenter.lastPresentTime = MonotonicMicroseconds();
}

void StopPresenter() {
  if (presenter.console == INVALID_HANDLE_VALUE) return;
  if ((presenter.everPresented || presenter.writtenSinceStart) && QueryWindow()) {
    // The last picture stays, cut to the window if it is too small for all
    // of it: the closing lines at its top fit almost any window.
    if (presenter.messageShown) presenter.pictureValid = false;
    const int rows = Smaller(ScreenRows, presenter.windowRows);
    DrawPicture(Smaller(ScreenColumns, presenter.windowColumns), rows);
    PlaceCursorBelowPicture(rows);
  }
  RestoreConsoleState();
  if (presenter.ownsConsole) CloseHandle(presenter.console);
  presenter.console = INVALID_HANDLE_VALUE;
}

void NoteTerminalResized() {
  InterlockedExchange(&resized, 1);
}

void ResetTerminalAfterSignal() {
  if (presenter.console != INVALID_HANDLE_VALUE) RestoreConsoleState();
}

bool WindowTooSmall() {
  return presenter.tooSmall;
}
