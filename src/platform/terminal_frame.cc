#include "platform/terminal_frame.h"

#include <cstring>

#include "platform/decimal.h"

namespace {

// PC colour order (blue 1, red 4) to ANSI order (red 1, blue 4); the same
// three bits swapped for the foreground and the background.
constexpr uint8_t AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Light grey on black: blank cells, and the colours of the message.
constexpr uint8_t BlankAttribute = 7;

constexpr char LineDrawingSet[] = "\x1b(0";
constexpr char OrdinarySet[] = "\x1b(B";

int AppendText(char* out, const char* text) {
  int n = static_cast<int>(std::strlen(text));
  std::memcpy(out, text, n);
  return n;
}

// CUP with 1-based terminal coordinates.
int AppendCursorMove(char* out, int column, int row) {
  int n = AppendText(out, "\x1b[");
  n += AppendDecimal(out + n, row + 1);
  out[n++] = ';';
  n += AppendDecimal(out + n, column + 1);
  out[n++] = 'H';
  return n;
}

bool CellChanged(const uint8_t* memory, const ShownFrame& shown, int offset) {
  return !shown.valid || memory[offset] != shown.cells[offset] ||
         memory[offset + 1] != shown.cells[offset + 1];
}

// A blank means the same in both sets, so it never switches.
int AppendCharsetSwitch(const TerminalGlyph& glyph, ShownFrame& shown, char* out) {
  bool blank = glyph.length == 1 && glyph.bytes[0] == ' ';
  if (blank || glyph.lineDrawing == shown.lineDrawing) return 0;
  shown.lineDrawing = glyph.lineDrawing;
  return AppendText(out, glyph.lineDrawing ? LineDrawingSet : OrdinarySet);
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
  TerminalGlyph glyph = GlyphOf(memory[offset], shown.charset);
  n += AppendCharsetSwitch(glyph, shown, out + n);
  std::memcpy(out + n, glyph.bytes, glyph.length);
  n += glyph.length;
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
  // Between frames the terminal is in its ordinary set, so an ending at any
  // moment leaves it readable.
  if (shown.lineDrawing) {
    n += AppendText(out + n, OrdinarySet);
    shown.lineDrawing = false;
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

int AppendHideCursor(ShownFrame& shown, char* out) {
  if (!shown.cursorShown) return 0;
  shown.cursorShown = false;
  return AppendText(out, "\x1b[?25l");
}

}  // namespace

int AttributeSgr(uint8_t attribute, char* out) {
  int n = AppendText(out, "\x1b[0;");
  if (attribute & 0x80) n += AppendText(out + n, "5;");
  int foreground = attribute & 0x0F;
  int base = foreground < 8 ? 30 : 90;
  n += AppendDecimal(out + n, base + AnsiColour[foreground & 7]);
  out[n++] = ';';
  n += AppendDecimal(out + n, 40 + AnsiColour[(attribute >> 4) & 7]);
  out[n++] = 'm';
  return n;
}

int RenderFrame(const uint8_t* memory, FrameCursor cursor, TerminalSize size, ShownFrame& shown,
                char* out) {
  int n = 0;
  bool cellsChanged = AnyCellChanged(memory, size, shown);
  // The cursor stays hidden while cells are drawn, so it does not run along.
  if (cellsChanged || !CursorVisible(cursor, size)) n += AppendHideCursor(shown, out + n);
  if (!shown.valid) {
    // Whatever the terminal held, every cell is drawn from a known state.
    shown.attribute = -1;
    shown.cursorColumn = -1;
    shown.cursorRow = -1;
  }
  if (cellsChanged) n += AppendChangedCells(memory, size, shown, out + n);
  n += AppendCursor(cursor, size, shown, out + n);
  std::memcpy(shown.cells, memory, ScreenBytes);
  shown.valid = true;
  return n;
}

int RenderBlackout(TerminalSize size, bool aroundPicture, int* row, ShownFrame& shown, char* out,
                   int capacity) {
  int n = 0;
  if (*row == 0) {
    n += AppendHideCursor(shown, out);
    n += AttributeSgr(BlankAttribute, out + n);
    n += AppendText(out + n, "\x1b[H\x1b[2J");
    shown.attribute = BlankAttribute;
  }
  shown.valid = false;
  shown.cursorColumn = -1;
  shown.cursorRow = -1;
  while (*row < size.rows) {
    int first = aroundPicture && *row < ScreenRows ? ScreenColumns : 0;
    int blanks = size.columns - first;
    if (blanks > 0 && n + CursorMoveLongMax + blanks > capacity) {
      if (n > 0) break;
      blanks = capacity - CursorMoveLongMax;  // no real terminal is that wide
    }
    if (blanks > 0) {
      n += AppendCursorMove(out + n, first, *row);
      std::memset(out + n, ' ', blanks);
      n += blanks;
    }
    ++*row;
  }
  return n;
}

int RenderTooSmallMessage(TerminalSize size, ShownFrame& shown, char* out) {
  int n = 0;
  if (shown.attribute != BlankAttribute) {
    n += AttributeSgr(BlankAttribute, out);
    shown.attribute = BlankAttribute;
  }
  MessageLine lines[TooSmallMessageLines];
  const int count = LayOutTooSmallMessage(size, lines);
  for (int i = 0; i < count; ++i) {
    n += AppendCursorMove(out + n, lines[i].column, lines[i].row);
    std::memcpy(out + n, lines[i].text.chars, lines[i].text.length);
    n += lines[i].text.length;
  }
  shown.cursorColumn = -1;
  shown.cursorRow = -1;
  return n;
}

int RenderStopSequence(int textRows, TerminalSize size, char* out) {
  // The ordinary set as well, in case a frame was cut short.
  int n = AppendText(out, "\x1b[0m");
  n += AppendText(out + n, OrdinarySet);
  const PromptPlace place = PromptPlaceAfter(textRows, size);
  n += AppendCursorMove(out + n, 0, place.row);
  if (place.scroll) n += AppendText(out + n, "\r\n");
  n += AppendText(out + n, "\x1b[?25h");
  return n;
}
