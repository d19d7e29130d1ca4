/*
 * Reads a TerminalScreen, without changing it, as cell values and text that tests can compare.
 * Callers give columns and rows from 1, while the cells are stored from 0, so each access
 * subtracts 1. A place outside the screen gives an empty result, not a failure. FindOnScreen looks
 * through the rows as RowText and RowCp437 give them.
 */
#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"
#include "terminal_emulator.h"

// The leading byte tells how many bytes follow, and each later byte carries six bits. U+2591 takes
// the three-byte branch: 0xE0 | 2, 0x80 | 0x16 and 0x80 | 0x11 give E2 96 91.
std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

CellView CellAt(const TerminalScreen& screen, int column, int row) {
  CellView view;
  if (column < 1 || column > screen.columns || row < 1 || row > screen.rows) return view;
  const TerminalCell& cell = screen.cells[row - 1][column - 1];
  view.codePoint = cell.codePoint;
  view.code = Cp437FromUnicode(cell.codePoint);
  view.fg = cell.fg;
  view.bg = cell.bg;
  view.blink = cell.blink;
  // Laid out as a text-mode attribute byte: the blink flag takes bit 7, so only three background
  // bits fit. Foreground 0 on background 7 gives 112, and 240 when it blinks.
  view.attribute = cell.fg + 16 * (cell.bg & 7) + (cell.blink ? 128 : 0);
  return view;
}

std::string TextAt(const TerminalScreen& screen, int column, int row, int length) {
  std::string text;
  if (row < 1 || row > screen.rows) return text;
  int last = std::min(screen.columns, column + length - 1);
  // A start left of the screen moves to column 1 but the end stays, so column -1 with length 4
  // gives columns 1 and 2 only.
  for (int c = std::max(1, column); c <= last; ++c)
    text += Utf8Of(screen.cells[row - 1][c - 1].codePoint);
  return text;
}

std::string RowText(const TerminalScreen& screen, int row) {
  return TextAt(screen, 1, row, screen.columns);
}

std::string RowCp437(const TerminalScreen& screen, int row) {
  std::string bytes;
  if (row < 1 || row > screen.rows) return bytes;
  for (int c = 0; c < screen.columns; ++c) {
    const TerminalCell& cell = screen.cells[row - 1][c];
    int code = Cp437FromUnicode(cell.codePoint);
    // Each cell gives exactly one byte, with '?' for a character code page 437 lacks, so that an
    // offset in the result is the column less 1.
    bytes += static_cast<char>(code < 0 ? '?' : code);
  }
  return bytes;
}

namespace {

// Column (1-based) of text in a row of UTF-8 glyphs, 0 when absent.
int ColumnInRow(const std::string& rowText, std::string_view text) {
  size_t at = rowText.find(text);
  if (at == std::string::npos) return 0;
  int column = 1;
  // Continuation bytes (10xxxxxx) add no column. In "░░ab" the text "ab" is at byte 6, and the two
  // leading bytes before it make that column 3.
  for (size_t i = 0; i < at; ++i) column += (rowText[i] & 0xC0) != 0x80;
  return column;
}

}  // namespace

bool FindOnScreen(const TerminalScreen& screen, std::string_view text, int* column, int* row) {
  for (int r = 1; r <= screen.rows; ++r) {
    int c = ColumnInRow(RowText(screen, r), text);
    if (c == 0) {
      // A text written as code page 437 bytes does not match the UTF-8 row, so the row is searched
      // again in that form.
      size_t at = RowCp437(screen, r).find(text);
      if (at != std::string::npos) c = static_cast<int>(at) + 1;
    }
    if (c != 0) {
      if (column != nullptr) *column = c;
      if (row != nullptr) *row = r;
      return true;
    }
  }
  return false;
}

bool ScreenContains(const TerminalScreen& screen, std::string_view text) {
  return FindOnScreen(screen, text, nullptr, nullptr);
}

std::string DumpScreen(const TerminalScreen& screen) {
  static const char Hex[] = "0123456789abcdef";
  std::string dump;
  for (int r = 1; r <= screen.rows; ++r) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", r);
    dump += number;
    dump += " |" + RowText(screen, r) + "|\n";
    std::string fg, bg, blink;
    bool plain = true, blinking = false;
    for (int c = 0; c < screen.columns; ++c) {
      const TerminalCell& cell = screen.cells[r - 1][c];
      fg += Hex[cell.fg & 15];
      bg += Hex[cell.bg & 15];
      blink += cell.blink ? '*' : ' ';
      // The foreground of a blank cannot be seen, so it does not make a row worth its colour
      // lines.
      plain = plain && cell.bg == 0 && (cell.fg == 7 || cell.codePoint == U' ');
      blinking = blinking || cell.blink;
    }
    if (!plain) dump += "fg |" + fg + "|\nbg |" + bg + "|\n";
    if (blinking) dump += "bl |" + blink + "|\n";
  }
  dump += "cursor at column " + std::to_string(screen.cursorColumn) + ", row " +
          std::to_string(screen.cursorRow) + (screen.cursorVisible ? ", shown" : ", hidden") +
          (screen.alternateScreenUsed ? "; the alternate screen was used" : "") + "\n";
  return dump;
}
