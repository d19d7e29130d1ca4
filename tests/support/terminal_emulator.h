// A small terminal emulator with the grid of an xterm-like terminal (80x25
// unless resized): what a full-screen text program's output leaves on the
// screen, cell by cell, in PC terms (CP437 codes, PC colour numbers).
//
// Bytes are read as UTF-8, or as Latin-1 (ISO-8859-1) when the screen's
// encoding says so; ESC ( 0 and ESC ( B switch to the DEC line-drawing set
// and back, as a VT100 does.
//
// Colours: SGR colours are taken in ANSI order (1 red, 4 blue) and stored as
// PC colours (1 blue, 4 red). Bold with a normal foreground (30-37, 38;5;0-7
// or the default) is shown as the bright colour, as a PC attribute would be,
// so "1;33" and "93" both give 14. Bright backgrounds (100-107) give 8-15;
// colours above 15 are taken as the nearest of the 16. Reverse video swaps
// the two colours when a cell is written. Erasing fills with the current
// background, as xterm does (back-colour erase).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The size a screen starts with, and the largest it can be resized to.
constexpr int TerminalColumns = 80;
constexpr int TerminalRows = 25;
constexpr int TerminalColumnsMax = 160;
constexpr int TerminalRowsMax = 60;

enum class TerminalEncoding { Utf8, Latin1 };

struct TerminalCell {
  char32_t codePoint = U' ';
  uint8_t fg = 7;  // PC colour 0-15
  uint8_t bg = 0;  // PC colour 0-7 (8-15 only from bright backgrounds)
  bool blink = false;
};

// A cell as a test reads it back.
struct CellView {
  int code = ' ';  // CP437 code of the glyph, -1 when CP437 has no such glyph
  char32_t codePoint = U' ';
  int fg = 7;
  int bg = 0;
  bool blink = false;
  int attribute = 7;  // PC attribute byte: fg + 16 * (bg & 7) + 128 * blink
};

enum class ParseState { Ground, Escape, EscapeIntermediate, Csi, ControlString };

struct TerminalScreen {
  int columns = TerminalColumns;
  int rows = TerminalRows;
  TerminalEncoding encoding = TerminalEncoding::Utf8;
  // The terminal's own background, where no SGR gives one: blank cells, SGR 0
  // and 49. And whether an erase fills in the current background (back-colour
  // erase, as xterm does) or in this one (as GNU screen does by default).
  uint8_t themeBackground = 0;
  bool backColourErase = true;
  TerminalCell cells[TerminalRowsMax][TerminalColumnsMax];
  int cursorColumn = 1;  // 1-based
  int cursorRow = 1;
  bool cursorVisible = true;
  bool alternateScreenActive = false;
  bool alternateScreenUsed = false;  // ever switched to, by ?1049h, ?1047h or ?47h
  int ignoredSequences = 0;          // escape sequences understood but not acted on
  int invalidBytes = 0;  // bytes that are no character in the encoding (malformed UTF-8, C1)

  // Drawing state.
  bool wrapPending = false;  // a glyph went into column 80; the next one wraps
  int scrollTop = 1;
  int scrollBottom = TerminalRows;
  uint8_t penFg = 7;  // PC colour before bold brightening
  uint8_t penBg = 0;
  bool penBold = false;
  bool penBlink = false;
  bool penInverse = false;
  bool lineDrawing = false;  // G0 is the DEC line-drawing set
  int savedColumn = 1;
  int savedRow = 1;
  TerminalCell mainCells[TerminalRowsMax]
                        [TerminalColumnsMax];  // kept while on the alternate screen

  // Parser state.
  ParseState state = ParseState::Ground;
  uint32_t utf8Code = 0;
  int utf8Remaining = 0;
  static constexpr int MaxParams = 16;
  int params[MaxParams] = {};
  int paramCount = 0;
  char privateMarker = 0;  // '?', '>', '<' or '='
  bool csiIntermediate = false;
  char escapeIntermediate = 0;  // '(' of a G0 designation, and the like
};

// The terminal's own background and erase behaviour (see TerminalScreen);
// every cell becomes a blank in that background.
void SetTerminalTheme(TerminalScreen& screen, uint8_t themeBackground, bool backColourErase);

// A new size, as a terminal window resized: the cells within both sizes stay,
// new ones are blank, the cursor is kept inside, the scroll region is reset.
// At most TerminalColumnsMax x TerminalRowsMax.
void ResizeTerminal(TerminalScreen& screen, int columns, int rows);

// Interprets bytes as the terminal would, continuing any sequence that the
// previous call left unfinished.
void FeedTerminal(TerminalScreen& screen, std::string_view bytes);

// PC colour of an ANSI colour number 0-7 (the order of SGR 30-37).
int PcColourOfAnsi(int ansi);

// Column and row 1-based within the screen's size; out of range gives a blank
// default cell.
CellView CellAt(const TerminalScreen& screen, int column, int row);
// The glyphs of a row (as many as the screen has columns) as UTF-8.
std::string RowText(const TerminalScreen& screen, int row);
// The cells of a row as CP437 bytes; a glyph CP437 lacks gives '?'.
std::string RowCp437(const TerminalScreen& screen, int row);
// length glyphs from (column, row) as UTF-8, stopping at the row's end.
std::string TextAt(const TerminalScreen& screen, int column, int row, int length);
// Whether some row holds text, as UTF-8 or as CP437 bytes.
bool ScreenContains(const TerminalScreen& screen, std::string_view text);
// Where text first appears (1-based); false when it does not.
bool FindOnScreen(const TerminalScreen& screen, std::string_view text, int* column, int* row);
// Every row between | borders; a row with a background colour or a coloured
// glyph is followed by a line of foreground digits (hex) and one of background
// digits, a row with blinking cells by a line with '*' under them; then the
// cursor.
std::string DumpScreen(const TerminalScreen& screen);
// UTF-8 of one code point.
std::string Utf8Of(char32_t codePoint);
