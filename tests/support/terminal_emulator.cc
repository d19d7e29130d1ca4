/*
 * Interprets a byte stream as terminal output and keeps grid, cursor, pen and parser position
 * together in one TerminalScreen. FeedTerminal hands each byte to a handler chosen by the parser
 * state: in the ground state GroundByte decodes it and PutGlyph writes the cell, while ESC leads
 * through DispatchEscape to CollectCsi, which gathers parameters until a final byte makes
 * DispatchCsi act on them. As that state lives in the screen, a sequence may be split between
 * calls. Rows and columns are 1-based, and one is subtracted where cells are indexed.
 * SetTerminalTheme blanks the grid, so call it before feeding output.
 */
#include "terminal_emulator.h"

#include <algorithm>

namespace {

constexpr char Escape = 0x1b;

// A parameter of 0 counts as missing, so CSI 0 C moves one column just as CSI C does.
int Param(const TerminalScreen& s, int index, int fallback) {
  if (index >= s.paramCount || s.params[index] == 0) return fallback;
  return s.params[index];
}

int Clamp(int value, int low, int high) {
  return std::max(low, std::min(high, value));
}

// The 16 VGA text colours, for colours given beyond the first 16.
constexpr uint32_t PcPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Picks the palette entry with the smallest squared RGB distance. The strict comparison gives a
// tie to the lower number, and -1 marks that no entry has been measured yet.
uint8_t NearestPcColour(int r, int g, int b) {
  int best = 0;
  long bestDistance = -1;
  for (int c = 0; c < 16; ++c) {
    int dr = r - static_cast<int>(PcPalette[c] >> 16);
    int dg = g - static_cast<int>((PcPalette[c] >> 8) & 0xFF);
    int db = b - static_cast<int>(PcPalette[c] & 0xFF);
    // 1L widens before multiplying: components from 38;2 are not limited to 255, and the square of
    // 99999 exceeds a 32-bit int.
    long distance = 1L * dr * dr + 1L * dg * dg + 1L * db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = c;
      bestDistance = distance;
    }
  }
  return static_cast<uint8_t>(best);
}

// xterm's 256 colours: 16 system colours, a 6x6x6 cube, 24 greys.
uint8_t PcColourOfIndexed(int n) {
  // Example: 196 is cube index 180, which splits into 5, 0, 0 and so into red 255, green 0, blue
  // 0. The nearest entry is 0xAA0000, colour 4.
  if (n < 8) return static_cast<uint8_t>(PcColourOfAnsi(n));
  if (n < 16) return static_cast<uint8_t>(PcColourOfAnsi(n - 8) + 8);
  if (n < 232) {
    // Cube steps are 0, 95, 135, 175, 215 and 255: the first gap is wider than the rest, hence the
    // special case for 0.
    auto level = [](int v) { return v == 0 ? 0 : 55 + 40 * v; };
    n -= 16;
    return NearestPcColour(level(n / 36), level(n / 6 % 6), level(n % 6));
  }
  // The greys run from 8 for 232 to 238 for 255, so pure black and white are not among them.
  int grey = 8 + 10 * (n - 232);
  return NearestPcColour(grey, grey, grey);
}

TerminalCell ThemeBlank(const TerminalScreen& s) {
  TerminalCell cell;
  cell.bg = s.themeBackground;
  return cell;
}

TerminalCell BlankCell(const TerminalScreen& s) {
  TerminalCell cell;
  if (!s.backColourErase) return ThemeBlank(s);
  // The blank takes the colour the pen would paint behind a glyph. Under reverse video that is the
  // foreground, brightened by bold as in PenCell: after 1;31;44;7 it is 12.
  cell.bg = s.penInverse ? (s.penBold && s.penFg < 8 ? s.penFg + 8 : s.penFg) : s.penBg;
  return cell;
}

TerminalCell PenCell(const TerminalScreen& s, char32_t codePoint) {
  // Bold brightens here and not in the pen, so 1;31 and 31;1 agree and SGR 22 can undo it: 1;33;22
  // gives 6 again. It comes before the swap, so in reverse video the background is the bright one.
  uint8_t fg = s.penBold && s.penFg < 8 ? static_cast<uint8_t>(s.penFg + 8) : s.penFg;
  TerminalCell cell;
  cell.codePoint = codePoint;
  cell.fg = s.penInverse ? s.penBg : fg;
  cell.bg = s.penInverse ? fg : s.penBg;
  cell.blink = s.penBlink;
  return cell;
}

// Both columns are inclusive and must lie within the grid, as nothing is checked here; a last
// column before the first erases nothing.
void EraseCells(TerminalScreen& s, int row, int firstColumn, int lastColumn) {
  TerminalCell blank = BlankCell(s);
  for (int c = firstColumn; c <= lastColumn; ++c) s.cells[row - 1][c - 1] = blank;
}

void EraseRows(TerminalScreen& s, int firstRow, int lastRow) {
  for (int r = firstRow; r <= lastRow; ++r) EraseCells(s, r, 1, s.columns);
}

// Moves the rows of top..bottom up by n (negative: down), blanking the rows
// that come in.
void ScrollRegion(TerminalScreen& s, int top, int bottom, int n) {
  int height = bottom - top + 1;
  // Moving by the full height already clears the region, so a larger n adds nothing and would
  // index outside the rows.
  n = Clamp(n, -height, height);
  if (n > 0) {
    // Upward moves copy from the top down, so each row is read before it is overwritten. For rows
    // 5 to 10 and n = 1, rows 6 to 10 land on 5 to 9 and row 10 is blanked.
    for (int r = top; r <= bottom - n; ++r)
      std::copy_n(s.cells[r + n - 1], s.columns, s.cells[r - 1]);
    EraseRows(s, bottom - n + 1, bottom);
  } else if (n < 0) {
    // Downward moves copy from the bottom up for the same reason. For rows 5 to 10 and n = -2,
    // rows 5 to 8 land on 7 to 10, and 5 and 6 are blanked.
    for (int r = bottom; r >= top - n; --r)
      std::copy_n(s.cells[r + n - 1], s.columns, s.cells[r - 1]);
    EraseRows(s, top, top - n - 1);
  }
}

// Keeps the column. Only the bottom margin scrolls; a cursor below the region moves down to the
// last row and then stays there.
void LineFeed(TerminalScreen& s) {
  s.wrapPending = false;
  if (s.cursorRow == s.scrollBottom) {
    ScrollRegion(s, s.scrollTop, s.scrollBottom, 1);
  } else if (s.cursorRow < s.rows) {
    ++s.cursorRow;
  }
}

// The mirror of LineFeed: the top margin scrolls the region down, and a cursor above the region
// stops at row 1.
void ReverseIndex(TerminalScreen& s) {
  s.wrapPending = false;
  if (s.cursorRow == s.scrollTop) {
    ScrollRegion(s, s.scrollTop, s.scrollBottom, -1);
  } else if (s.cursorRow > 1) {
    --s.cursorRow;
  }
}

// Out-of-range targets stop at the screen's edge, not at the scroll region. Clearing wrapPending
// matters: otherwise the next glyph would wrap away from the new position.
void MoveTo(TerminalScreen& s, int column, int row) {
  s.cursorColumn = Clamp(column, 1, s.columns);
  s.cursorRow = Clamp(row, 1, s.rows);
  s.wrapPending = false;
}

// Autowrap as xterm does it: a glyph in column 80 leaves the cursor there and
// only the next glyph goes to the next line, so a full last row never scrolls.
void PutGlyph(TerminalScreen& s, char32_t codePoint) {
  // The wrap put off by the previous glyph happens now; LineFeed clears the flag and scrolls if
  // the cursor is on the bottom margin.
  if (s.wrapPending) {
    s.cursorColumn = 1;
    LineFeed(s);
  }
  s.cells[s.cursorRow - 1][s.cursorColumn - 1] = PenCell(s, codePoint);
  if (s.cursorColumn == s.columns) {
    s.wrapPending = true;
  } else {
    ++s.cursorColumn;
  }
}

void ResetPen(TerminalScreen& s) {
  s.penFg = 7;
  // The theme's background and not 0, so SGR 0 returns to the colour of untouched cells.
  s.penBg = s.themeBackground;
  s.penBold = false;
  s.penBlink = false;
  s.penInverse = false;
}

void SwitchScreen(TerminalScreen& s, bool alternate) {
  // Entering twice must do nothing: a second copy would overwrite the kept main screen with the
  // alternate one.
  if (alternate == s.alternateScreenActive) return;
  if (alternate) {
    // Whole arrays are copied, whatever the current size. Cursor, pen and scroll region are not
    // part of the copy and carry over between the screens.
    std::copy_n(&s.cells[0][0], TerminalRowsMax * TerminalColumnsMax, &s.mainCells[0][0]);
    EraseRows(s, 1, s.rows);
    s.alternateScreenUsed = true;
  } else {
    std::copy_n(&s.mainCells[0][0], TerminalRowsMax * TerminalColumnsMax, &s.cells[0][0]);
  }
  s.alternateScreenActive = alternate;
}

// 38;5;n, 48;5;n and 38;2;r;g;b; returns how many parameters it used.
int ExtendedColour(const TerminalScreen& s, int index, uint8_t* colour) {
  // index points at the 38 or 48, and the returned count includes it. Skipping the operands keeps
  // them from being read as SGR codes: the last 1 of 38;5;1 would otherwise turn on bold.
  if (index + 2 < s.paramCount && s.params[index + 1] == 5) {
    *colour = PcColourOfIndexed(Clamp(s.params[index + 2], 0, 255));
    return 3;
  }
  if (index + 4 < s.paramCount && s.params[index + 1] == 2) {
    *colour = NearestPcColour(s.params[index + 2], s.params[index + 3], s.params[index + 4]);
    return 5;
  }
  // An incomplete or unknown form uses up the remaining parameters and leaves the colour alone.
  // The result is at least 1, so the caller's loop advances.
  return s.paramCount - index;
}

void SelectGraphicRendition(TerminalScreen& s) {
  // CSI m without parameters means the same as CSI 0 m, but the loop below would not run for it.
  if (s.paramCount == 0) ResetPen(s);
  for (int i = 0; i < s.paramCount;) {
    int p = s.params[i];
    int used = 1;
    if (p == 0) {
      ResetPen(s);
    } else if (p == 1) {
      s.penBold = true;
    } else if (p == 5 || p == 6) {
      s.penBlink = true;
    } else if (p == 7) {
      s.penInverse = true;
    } else if (p == 22) {
      s.penBold = false;
    } else if (p == 25) {
      s.penBlink = false;
    } else if (p == 27) {
      s.penInverse = false;
    } else if (p >= 30 && p <= 37) {
      s.penFg = static_cast<uint8_t>(PcColourOfAnsi(p - 30));
    } else if (p == 38) {
      used = ExtendedColour(s, i, &s.penFg);
    } else if (p == 39) {
      s.penFg = 7;
    } else if (p >= 40 && p <= 47) {
      s.penBg = static_cast<uint8_t>(PcColourOfAnsi(p - 40));
    } else if (p == 48) {
      used = ExtendedColour(s, i, &s.penBg);
    } else if (p == 49) {
      s.penBg = s.themeBackground;
    } else if (p >= 90 && p <= 97) {
      s.penFg = static_cast<uint8_t>(PcColourOfAnsi(p - 90) + 8);
    } else if (p >= 100 && p <= 107) {
      s.penBg = static_cast<uint8_t>(PcColourOfAnsi(p - 100) + 8);
    }
    i += used;
  }
}

void SetPrivateMode(TerminalScreen& s, bool on) {
  for (int i = 0; i < s.paramCount; ++i) {
    switch (s.params[i]) {
      case 25:
        s.cursorVisible = on;
        break;
      case 47:
      case 1047:
        SwitchScreen(s, on);
        break;
      case 1049:
        // The position is saved before the switch and restored after the main grid is back. It
        // shares its fields with ESC 7 and CSI s.
        if (on) {
          s.savedColumn = s.cursorColumn;
          s.savedRow = s.cursorRow;
        }
        SwitchScreen(s, on);
        if (!on) MoveTo(s, s.savedColumn, s.savedRow);
        break;
      default:
        ++s.ignoredSequences;
        break;
    }
  }
}

// Modes 0 and 1 both include the cursor's own cell, and the cursor does not move. On the last or
// first row the EraseRows range is empty, which erases nothing.
void EraseInDisplay(TerminalScreen& s) {
  switch (Param(s, 0, 0)) {
    case 0:
      EraseCells(s, s.cursorRow, s.cursorColumn, s.columns);
      EraseRows(s, s.cursorRow + 1, s.rows);
      break;
    case 1:
      EraseRows(s, 1, s.cursorRow - 1);
      EraseCells(s, s.cursorRow, 1, s.cursorColumn);
      break;
    default:
      EraseRows(s, 1, s.rows);
      break;
  }
}

void EraseInLine(TerminalScreen& s) {
  switch (Param(s, 0, 0)) {
    case 0:
      EraseCells(s, s.cursorRow, s.cursorColumn, s.columns);
      break;
    case 1:
      EraseCells(s, s.cursorRow, 1, s.cursorColumn);
      break;
    default:
      EraseCells(s, s.cursorRow, 1, s.columns);
      break;
  }
}

// Deletes (n > 0) or inserts (n < 0) blank cells at the cursor, shifting the
// rest of the row.
void ShiftCells(TerminalScreen& s, int n) {
  TerminalCell* row = s.cells[s.cursorRow - 1];
  int at = s.cursorColumn - 1;
  // No more cells can go than lie between the cursor and the row's end, which keeps the ranges
  // below inside the row.
  int count = Clamp(n < 0 ? -n : n, 0, s.columns - at);
  if (n > 0) {
    // The ranges overlap: copying forwards suits a move to the left. With the cursor on column 3
    // of "abcdef" and n = 2, "ef" moves onto "cd" and the last two cells become blank.
    std::copy(row + at + count, row + s.columns, row + at);
    std::fill(row + s.columns - count, row + s.columns, BlankCell(s));
  } else {
    // A move to the right must copy from the end, or cells would be overwritten before they are
    // read. Cells pushed past the last column are lost.
    std::copy_backward(row + at, row + s.columns - count, row + s.columns);
    std::fill(row + at, row + at + count, BlankCell(s));
  }
}

void SetScrollRegion(TerminalScreen& s) {
  int top = Param(s, 0, 1);
  int bottom = Param(s, 1, s.rows);
  // A region needs at least two rows. A request that fails this changes neither margins nor
  // cursor; CSI r alone falls back to the full height.
  if (top < bottom && bottom <= s.rows) {
    s.scrollTop = top;
    s.scrollBottom = bottom;
    MoveTo(s, 1, 1);
  }
}

// Cursor movement; false when final is not one.
bool MoveByCsi(TerminalScreen& s, char final, int n) {
  // n has 0 and missing already turned into 1. It is a distance for the relative moves and a
  // position for G, d and H; MoveTo stops an overshoot at the edge.
  switch (final) {
    case 'A':
      MoveTo(s, s.cursorColumn, s.cursorRow - n);
      break;
    case 'B':
    case 'e':
      MoveTo(s, s.cursorColumn, s.cursorRow + n);
      break;
    case 'C':
    case 'a':
      MoveTo(s, s.cursorColumn + n, s.cursorRow);
      break;
    case 'D':
      MoveTo(s, s.cursorColumn - n, s.cursorRow);
      break;
    case 'E':
      MoveTo(s, 1, s.cursorRow + n);
      break;
    case 'F':
      MoveTo(s, 1, s.cursorRow - n);
      break;
    case 'G':
    case '`':
      MoveTo(s, n, s.cursorRow);
      break;
    case 'd':
      MoveTo(s, s.cursorColumn, n);
      break;
    case 'H':
    case 'f':
      // Row comes first in the sequence: 5;10 goes to column 10, row 5.
      MoveTo(s, Param(s, 1, 1), n);
      break;
    default:
      return false;
  }
  return true;
}

// Erasing, scrolling, colours and cursor saving.
void EditByCsi(TerminalScreen& s, char final, int n) {
  switch (final) {
    case 'J':
      // J, K, m and r read the parameters themselves, because for them 0 or a missing value does
      // not mean 1.
      EraseInDisplay(s);
      break;
    case 'K':
      EraseInLine(s);
      break;
    case 'X':
      // n counts the cursor's cell, hence the -1: from column 40, 2 erases 40 and 41. The minimum
      // stops at the row's end.
      EraseCells(s, s.cursorRow, s.cursorColumn, std::min(s.columns, s.cursorColumn + n - 1));
      break;
    case 'P':
      ShiftCells(s, n);
      break;
    case '@':
      ShiftCells(s, -n);
      break;
    case 'L':
      ScrollRegion(s, s.cursorRow, s.scrollBottom, -n);
      break;
    case 'M':
      ScrollRegion(s, s.cursorRow, s.scrollBottom, n);
      break;
    case 'S':
      ScrollRegion(s, s.scrollTop, s.scrollBottom, n);
      break;
    case 'T':
      ScrollRegion(s, s.scrollTop, s.scrollBottom, -n);
      break;
    case 'm':
      SelectGraphicRendition(s);
      break;
    case 'r':
      SetScrollRegion(s);
      break;
    case 's':
      s.savedColumn = s.cursorColumn;
      s.savedRow = s.cursorRow;
      break;
    case 'u':
      MoveTo(s, s.savedColumn, s.savedRow);
      break;
    default:
      ++s.ignoredSequences;
      break;
  }
}

void DispatchCsi(TerminalScreen& s, char final) {
  // Marked sequences share final bytes with plain ones, so they must be sorted out before the
  // general dispatch: CSI > 1 m would otherwise turn on bold.
  if (s.csiIntermediate || (s.privateMarker != 0 && s.privateMarker != '?')) {
    ++s.ignoredSequences;
    return;
  }
  if (s.privateMarker == '?') {
    if (final == 'h' || final == 'l') {
      SetPrivateMode(s, final == 'h');
    } else {
      ++s.ignoredSequences;
    }
    return;
  }
  int n = Param(s, 0, 1);
  if (!MoveByCsi(s, final, n)) EditByCsi(s, final, n);
}

// A full reset keeps what belongs to the window: its size, encoding and
// theme.
void Reset(TerminalScreen& s) {
  int columns = s.columns, rows = s.rows;
  TerminalEncoding encoding = s.encoding;
  uint8_t themeBackground = s.themeBackground;
  bool backColourErase = s.backColourErase;
  // This also clears the counters and the record of the alternate screen. The theme must be set
  // last, as ResizeTerminal works with the default theme here and SetTerminalTheme then repaints
  // the grid.
  s = TerminalScreen();
  s.encoding = encoding;
  ResizeTerminal(s, columns, rows);
  SetTerminalTheme(s, themeBackground, backColourErase);
}

void DispatchEscape(TerminalScreen& s, char c) {
  // Ground is the default outcome; the cases that expect more bytes set their own state
  // afterwards.
  s.state = ParseState::Ground;
  switch (c) {
    case '[':
      s.state = ParseState::Csi;
      s.paramCount = 0;
      // CollectCsi raises paramCount to 1 without clearing the slot, so a value from an earlier
      // sequence would leak into this one. Later slots are cleared when a separator opens them.
      s.params[0] = 0;
      s.privateMarker = 0;
      s.csiIntermediate = false;
      break;
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_':
      s.state = ParseState::ControlString;
      break;
    case '7':
      s.savedColumn = s.cursorColumn;
      s.savedRow = s.cursorRow;
      break;
    case '8':
      MoveTo(s, s.savedColumn, s.savedRow);
      break;
    case 'D':
      LineFeed(s);
      break;
    case 'E':
      s.cursorColumn = 1;
      LineFeed(s);
      break;
    case 'M':
      ReverseIndex(s);
      break;
    case 'c':
      Reset(s);
      break;
    case '\\':
      break;  // string terminator after a string already ended
    default:
      if (c >= 0x20 && c <= 0x2f) {
        s.state = ParseState::EscapeIntermediate;  // charset designation and the like
        s.escapeIntermediate = c;
      } else {
        ++s.ignoredSequences;
      }
      break;
  }
}

void ExecuteControl(TerminalScreen& s, char c) {
  switch (c) {
    case '\r':
      s.cursorColumn = 1;
      s.wrapPending = false;
      break;
    case '\n':
    case '\v':
    case '\f':
      LineFeed(s);
      break;
    case '\b':
      // With a wrap pending the cursor stays in the last column, and the backspace merely cancels
      // the wrap.
      if (s.cursorColumn > 1 && !s.wrapPending) --s.cursorColumn;
      s.wrapPending = false;
      break;
    case '\t':
      // Tab stops lie at columns 1, 9, 17 and so on: columns 1 to 8 go to 9, and 79 would give 81
      // and is held at 80 on an 80-column screen.
      MoveTo(s, std::min(s.columns, (s.cursorColumn - 1) / 8 * 8 + 9), s.cursorRow);
      break;
    case Escape:
      // CollectCsi sends control bytes here too, so an ESC inside a CSI sequence abandons it and
      // starts a new one.
      s.state = ParseState::Escape;
      break;
    case 0x18:
    case 0x1a:
      s.state = ParseState::Ground;
      break;  // CAN, SUB cancel a sequence
    default:
      break;  // BEL, SO, SI and the rest have no effect on the grid
  }
}

void CollectCsi(TerminalScreen& s, char c) {
  if (c >= '0' && c <= '9') {
    if (s.paramCount == 0) s.paramCount = 1;
    int& p = s.params[s.paramCount - 1];
    // The cap keeps a long run of digits from overflowing: the largest intermediate value is
    // 999999.
    p = std::min(p * 10 + (c - '0'), 99999);
  } else if (c == ';' || c == ':') {
    // A leading separator counts the empty parameter before it, so CSI ;7H holds 0 and 7 and means
    // row 1, column 7.
    if (s.paramCount == 0) s.paramCount = 1;
    if (s.paramCount < TerminalScreen::MaxParams) s.params[s.paramCount++] = 0;
  } else if (c >= '<' && c <= '?') {
    s.privateMarker = c;
  } else if (c >= 0x20 && c <= 0x2f) {
    s.csiIntermediate = true;
  } else if (c >= 0x40 && c <= 0x7e) {
    s.state = ParseState::Ground;
    DispatchCsi(s, c);
  } else if (static_cast<unsigned char>(c) < 0x20) {
    ExecuteControl(s, c);
  }
}

// The DEC line-drawing set's glyphs for 0x5F to 0x7E.
constexpr char32_t LineDrawingGlyphs[32] = {
    U'\u00A0', U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0',
    U'\u00B1', U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C',
    U'\u23BA', U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534',
    U'\u252C', U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7',
};

void PutAscii(TerminalScreen& s, unsigned char b) {
  // Both callers pass b below 0x7F, so the index ends at 31. Example: 'q' is 0x71, index 18, the
  // horizontal line U+2500.
  PutGlyph(s, s.lineDrawing && b >= 0x5F ? LineDrawingGlyphs[b - 0x5F] : b);
}

// Latin-1: every byte from 0xA0 is its own code point; 0x80 to 0x9F are C1
// controls, which no program here should send.
void Latin1Byte(TerminalScreen& s, unsigned char b) {
  if (b < 0x20) {
    ExecuteControl(s, static_cast<char>(b));
  } else if (b < 0x7f) {
    PutAscii(s, b);
  } else if (b >= 0xA0) {
    PutGlyph(s, b);
  } else if (b != 0x7f) {
    ++s.invalidBytes;
  }
}

// Decodes UTF-8 in the ground state; a malformed sequence shows U+FFFD.
void GroundByte(TerminalScreen& s, unsigned char b) {
  if (s.encoding == TerminalEncoding::Latin1) {
    Latin1Byte(s, b);
    return;
  }
  if (s.utf8Remaining > 0) {
    if ((b & 0xC0) == 0x80) {
      // Each continuation byte adds six bits: E2 94 80 goes from 0x2 to 0x94 to 0x2500, and the
      // glyph is written when the last one is in.
      s.utf8Code = (s.utf8Code << 6) | (b & 0x3F);
      if (--s.utf8Remaining == 0) PutGlyph(s, static_cast<char32_t>(s.utf8Code));
      return;
    }
    // The unfinished sequence becomes one U+FFFD, and the byte that broke it is then decoded in
    // its own right below: E2 41 shows U+FFFD and 'A'.
    s.utf8Remaining = 0;
    ++s.invalidBytes;
    PutGlyph(s, U'\uFFFD');
  }
  if (b < 0x20) {
    ExecuteControl(s, static_cast<char>(b));
  } else if (b < 0x7f) {
    PutAscii(s, b);
  } else if (b >= 0xC2 && b <= 0xDF) {
    s.utf8Code = b & 0x1F;
    s.utf8Remaining = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    s.utf8Code = b & 0x0F;
    s.utf8Remaining = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    s.utf8Code = b & 0x07;
    s.utf8Remaining = 3;
  } else if (b != 0x7f) {
    ++s.invalidBytes;
    PutGlyph(s, U'\uFFFD');
  }
}

}  // namespace

void SetTerminalTheme(TerminalScreen& s, uint8_t themeBackground, bool backColourErase) {
  s.themeBackground = themeBackground;
  s.backColourErase = backColourErase;
  // Text written before any SGR uses the pen as it stands, so it has to match the theme too.
  s.penBg = themeBackground;
  for (auto& row : s.cells) std::fill(std::begin(row), std::end(row), ThemeBlank(s));
}

void ResizeTerminal(TerminalScreen& s, int columns, int rows) {
  columns = Clamp(columns, 1, TerminalColumnsMax);
  rows = Clamp(rows, 1, TerminalRowsMax);
  for (int r = 1; r <= TerminalRowsMax; ++r) {
    for (int c = 1; c <= TerminalColumnsMax; ++c) {
      // Needs the old size, so it runs before the new one is stored. Cells outside either size are
      // blanked, which keeps a later enlargement from bringing cut-off text back.
      if (r > rows || c > columns || r > s.rows || c > s.columns) {
        s.cells[r - 1][c - 1] = ThemeBlank(s);
      }
    }
  }
  s.columns = columns;
  s.rows = rows;
  s.scrollTop = 1;
  s.scrollBottom = rows;
  // Comes after the new size is stored, since MoveTo clamps to it; it also drops a pending wrap.
  MoveTo(s, s.cursorColumn, s.cursorRow);
}

// Swaps bits 0 and 2 and keeps bit 1, so 3 becomes 6 and 6 becomes 3; applying it twice gives the
// number back.
int PcColourOfAnsi(int ansi) {
  // ANSI orders red, green, blue by bits 0, 1, 2; the PC by bits 2, 1, 0.
  return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2);
}

void FeedTerminal(TerminalScreen& s, std::string_view bytes) {
  for (char c : bytes) {
    switch (s.state) {
      case ParseState::Ground:
        GroundByte(s, static_cast<unsigned char>(c));
        break;
      case ParseState::Escape:
        // A repeated ESC simply restarts the wait for the byte that follows it.
        if (c == Escape) break;
        if (static_cast<unsigned char>(c) < 0x20) {
          ExecuteControl(s, c);
        } else {
          DispatchEscape(s, c);
        }
        break;
      case ParseState::EscapeIntermediate:
        if (c >= 0x30 && c <= 0x7e) {
          s.state = ParseState::Ground;
          // Only the G0 designation has an effect: '0' selects line drawing and any other final
          // byte ends it. Other intermediates are consumed without one.
          if (s.escapeIntermediate == '(') s.lineDrawing = c == '0';
        }
        break;
      case ParseState::Csi:
        CollectCsi(s, c);
        break;
      case ParseState::ControlString:
        // OSC ends with BEL; every string ends with ESC \ (handled as an escape).
        if (c == '\a') s.state = ParseState::Ground;
        // Any ESC ends the string; the backslash that normally follows then reaches
        // DispatchEscape, where it does nothing.
        if (c == Escape) s.state = ParseState::Escape;
        break;
    }
  }
}
