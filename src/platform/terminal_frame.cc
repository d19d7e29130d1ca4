#include "platform/terminal_frame.h"

#include <cstring>

namespace {

// PC colour order (blue 1, red 4) to ANSI order (red 1, blue 4); the same
// three bits swapped for the foreground and the background.
constexpr uint8_t AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int AppendText(char* out, const char* text) {
  int n = static_cast<int>(std::strlen(text));
  std::memcpy(out, text, n);
  return n;
}

int AppendNumber(char* out, int n) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  for (int i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

// CUP with 1-based terminal coordinates.
int AppendCursorMove(char* out, int column, int row) {
  int n = AppendText(out, "\x1b[");
  n += AppendNumber(out + n, row + 1);
  out[n++] = ';';
  n += AppendNumber(out + n, column + 1);
  out[n++] = 'H';
  return n;
}

int VisibleRows(TerminalSize size) {
  return size.rows < ScreenRows ? size.rows : ScreenRows;
}

int VisibleColumns(TerminalSize size) {
  return size.columns < ScreenColumns ? size.columns : ScreenColumns;
}

bool CellChanged(const uint8_t* memory, const ShownFrame& shown, int offset) {
  return !shown.valid || memory[offset] != shown.cells[offset] ||
         memory[offset + 1] != shown.cells[offset + 1];
}

int AppendCell(const uint8_t* memory, int column, int row, ShownFrame& shown, char* out) {
  int offset = row * ScreenRowBytes + column * 2;
  int n = 0;
  if (shown.cursorRow != row || shown.cursorColumn != column) {
    n += AppendCursorMove(out, column, row);
  }
  uint8_t attribute = memory[offset + 1];
  if (shown.attribute != attribute) {
    n += AttributeSgr(attribute, out + n);
    shown.attribute = attribute;
  }
  n += Cp437ToUtf8(memory[offset], out + n);
  shown.cursorRow = row;
  shown.cursorColumn = column + 1;
  return n;
}

int AppendChangedCells(const uint8_t* memory, TerminalSize size, ShownFrame& shown, char* out) {
  int n = 0;
  for (int row = 0; row < VisibleRows(size); ++row) {
    for (int column = 0; column < VisibleColumns(size); ++column) {
      if (CellChanged(memory, shown, row * ScreenRowBytes + column * 2)) {
        n += AppendCell(memory, column, row, shown, out + n);
      }
    }
  }
  return n;
}

bool AnyCellChanged(const uint8_t* memory, TerminalSize size, const ShownFrame& shown) {
  if (!shown.valid) return true;
  for (int row = 0; row < VisibleRows(size); ++row) {
    const uint8_t* now = memory + row * ScreenRowBytes;
    const uint8_t* before = shown.cells + row * ScreenRowBytes;
    if (std::memcmp(now, before, VisibleColumns(size) * 2) != 0) return true;
  }
  return false;
}

bool CursorVisible(FrameCursor cursor, TerminalSize size) {
  return !cursor.hidden && cursor.row >= 0 && cursor.row < VisibleRows(size) &&
         cursor.column >= 0 && cursor.column < VisibleColumns(size);
}

int AppendCursor(FrameCursor cursor, TerminalSize size, ShownFrame& shown, char* out) {
  if (!CursorVisible(cursor, size)) return 0;
  int n = 0;
  if (shown.cursorRow != cursor.row || shown.cursorColumn != cursor.column) {
    n += AppendCursorMove(out, cursor.column, cursor.row);
    shown.cursorRow = cursor.row;
    shown.cursorColumn = cursor.column;
  }
  if (!shown.cursorShown) {
    n += AppendText(out + n, "\x1b[?25h");
    shown.cursorShown = true;
  }
  return n;
}

}  // namespace

int AttributeSgr(uint8_t attribute, char* out) {
  int n = AppendText(out, "\x1b[0;");
  if (attribute & 0x80) n += AppendText(out + n, "5;");
  int foreground = attribute & 0x0F;
  int base = foreground < 8 ? 30 : 90;
  n += AppendNumber(out + n, base + AnsiColour[foreground & 7]);
  out[n++] = ';';
  n += AppendNumber(out + n, 40 + AnsiColour[(attribute >> 4) & 7]);
  out[n++] = 'm';
  return n;
}

int RenderFrame(const uint8_t* memory, FrameCursor cursor, TerminalSize size, ShownFrame& shown,
                char* out) {
  int n = 0;
  bool cellsChanged = AnyCellChanged(memory, size, shown);
  bool cursorWanted = CursorVisible(cursor, size);
  // The cursor stays hidden while cells are drawn, so it does not run along.
  if (shown.cursorShown && (cellsChanged || !cursorWanted)) {
    n += AppendText(out + n, "\x1b[?25l");
    shown.cursorShown = false;
  }
  if (!shown.valid) {
    // Default colours for the erase, so cells beyond 80x25 are plain blanks.
    n += AppendText(out + n, "\x1b[0m\x1b[H\x1b[2J");
    shown.attribute = -1;
    shown.cursorColumn = 0;
    shown.cursorRow = 0;
  }
  if (cellsChanged) n += AppendChangedCells(memory, size, shown, out + n);
  n += AppendCursor(cursor, size, shown, out + n);
  std::memcpy(shown.cells, memory, ScreenBytes);
  shown.valid = true;
  return n;
}

int RenderStopSequence(TerminalSize size, char* out) {
  int n = AppendText(out, "\x1b[0m");
  if (size.rows > ScreenRows) {
    n += AppendCursorMove(out + n, 0, ScreenRows);
  } else {
    // The screen fills the terminal: from its last line, a line end scrolls
    // one line up so the prompt comes below the drawn screen.
    n += AppendCursorMove(out + n, 0, size.rows - 1);
    n += AppendText(out + n, "\r\n");
  }
  n += AppendText(out + n, "\x1b[?25h");
  return n;
}
