/*
 * Draws text straight into screen memory, two bytes per cell, and confines it to one window. The
 * hardware cursor is the only record of the output position: PutChar reads it, stores the cell and
 * moves it on, and LineFeed scrolls the window when the cursor would leave the bottom. The text
 * writes act on a pending break first, then draw, then call NoteScreenWritten. Blanked cells take
 * CurrentAttribute, so its value matters when clearing and scrolling too.
 */
#include "platform/console.h"

#include <cstring>

#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/video.h"
#include "text/text_helpers.h"

uint8_t CurrentAttribute = LightGrey;

namespace {

// Window corners, 0-based screen column and row, inclusive.
struct Window {
  uint8_t left = 0, top = 0;
  uint8_t right = ScreenColumns - 1, bottom = ScreenRows - 1;
};

Window window;

// The console works in 0-based screen positions, as the BIOS does.
void PlaceCursor(int column, int row) {
  SetCursor(static_cast<uint8_t>(column + 1), static_cast<uint8_t>(row + 1));
}

uint8_t* CellAt(int column, int row) {
  return ScreenMemory + row * ScreenRowBytes + column * 2;
}

void BlankCells(int column, int row, int count) {
  uint8_t* cell = CellAt(column, row);
  for (int i = 0; i < count; ++i) {
    cell[2 * i] = ' ';
    cell[2 * i + 1] = CurrentAttribute;
  }
}

int WindowWidth() {
  return window.right - window.left + 1;
}

void CopyWindowLine(int fromRow, int toRow) {
  const uint8_t* from = CellAt(window.left, fromRow);
  uint8_t* to = CellAt(window.left, toRow);
  std::memcpy(to, from, static_cast<size_t>(WindowWidth()) * 2);
}

void ScrollUp() {
  // Top row first, so each line is read before it is overwritten.
  for (int row = window.top; row < window.bottom; ++row) CopyWindowLine(row + 1, row);
  BlankCells(window.left, window.bottom, WindowWidth());
}

// Cursor to the next window line at the given column, scrolling below the
// bottom line.
void LineFeed(int column) {
  int row = HardwareCursorRow() + 1;
  if (row > window.bottom) {
    ScrollUp();
    row = window.bottom;
  }
  PlaceCursor(column, row);
}

// One character at the cursor. As the DOS console does, CR, LF, backspace and
// bell act instead of showing; the wrap happens as soon as the right edge is
// passed.
void PutChar(uint8_t c) {
  int column = HardwareCursorColumn();
  int row = HardwareCursorRow();
  switch (c) {
    case 7:
      return;
    case 8:
      if (column > window.left) PlaceCursor(column - 1, row);
      return;
    case 10:
      // A line feed alone keeps the column; ConsoleNewLine also returns to the left edge.
      LineFeed(column);
      return;
    case 13:
      PlaceCursor(window.left, row);
      return;
    default:
      break;
  }
  uint8_t* cell = CellAt(column, row);
  cell[0] = c;
  cell[1] = CurrentAttribute;
  // With right at 79, a character in column 79 is stored and the cursor moves on at once, so
  // filling the bottom right cell scrolls the window.
  if (column + 1 > window.right) {
    LineFeed(window.left);
  } else {
    PlaceCursor(column + 1, row);
  }
}

}  // namespace

void ActOnBreak() {
  if (!BreakPending()) return;
  AcknowledgeBreak();
  FlushKeyboard();
  // PutChar and LineFeed are called directly because the public writes would enter ActOnBreak
  // again.
  PutChar('^');
  PutChar('C');
  LineFeed(window.left);
  NoteScreenWritten();
  Halt(ExitBreak);
}

void ConsoleStart() {
  window = Window{};
  const uint8_t* cell = CellAt(HardwareCursorColumn(), HardwareCursorRow());
  CurrentAttribute = cell[1] & 0x7F;
}

void SetWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  window = Window{static_cast<uint8_t>(left - 1), static_cast<uint8_t>(top - 1),
                  static_cast<uint8_t>(right - 1), static_cast<uint8_t>(bottom - 1)};
}

void ConsoleWrite(const ShortText& text) {
  ActOnBreak();
  for (int i = 0; i < text.length; ++i) PutChar(text.chars[i]);
  NoteScreenWritten();
}

void ConsoleWriteChar(uint8_t c) {
  ActOnBreak();
  PutChar(c);
  NoteScreenWritten();
}

void ConsoleWriteNumber(int32_t n) {
  ConsoleWrite(LongToText(n));
}

void ConsoleNewLine() {
  ActOnBreak();
  LineFeed(window.left);
  NoteScreenWritten();
}

void ClearWindow() {
  for (int row = window.top; row <= window.bottom; ++row) {
    BlankCells(window.left, row, WindowWidth());
  }
  PlaceCursor(window.left, window.top);
  NoteScreenWritten();
}

void ClearToLineEnd() {
  int column = HardwareCursorColumn();
  // A cursor right of the window blanks nothing; on the last column the count is 1.
  if (column <= window.right) BlankCells(column, HardwareCursorRow(), window.right - column + 1);
  NoteScreenWritten();
}

void InsertLine() {
  int row = HardwareCursorRow();
  // Bottom row first, the reverse of ScrollUp, so no line is overwritten before it is copied; the
  // old bottom line is lost.
  for (int r = window.bottom; r > row; --r) CopyWindowLine(r - 1, r);
  BlankCells(window.left, row, WindowWidth());
  NoteScreenWritten();
}

void MoveCursor(uint8_t column, uint8_t row) {
  // Sums are int, so a large column cannot wrap back into the window: left 10 and column 250 give
  // 259, which is refused.
  int x = window.left + column - 1;
  int y = window.top + row - 1;
  if (column < 1 || row < 1 || x > window.right || y > window.bottom) return;
  PlaceCursor(x, y);
}

uint8_t CursorRow() {
  return static_cast<uint8_t>(HardwareCursorRow() - window.top + 1);
}
