// Turns the text memory into the bytes a terminal needs to show it: cursor
// moves, SGR colours and glyphs in the terminal's character set, only for
// cells that differ from the frame sent before. Pure: no descriptor, no clock.
#pragma once

#include <cstdint>

#include "platform/charset.h"
#include "platform/video.h"

// The smallest terminal that shows the screens: every column, and every row
// but the 25th, which holds only the background pattern. A smaller one shows
// a message instead.
constexpr int MinimumColumns = ScreenColumns;
constexpr int MinimumRows = ScreenRows - 1;

// Longest pieces of a frame, from their longest forms.
constexpr int CursorMoveMax = sizeof("\x1b[25;80H") - 1;  // within the screen
// Anywhere on a terminal, whose size is two 16-bit numbers.
constexpr int CursorMoveLongMax = sizeof("\x1b[65535;65535H") - 1;
constexpr int SgrMax = sizeof("\x1b[0;5;97;47m") - 1;
constexpr int CharsetSwitchMax = sizeof("\x1b(0") - 1;
constexpr int CellBytesMax = CursorMoveMax + SgrMax + CharsetSwitchMax + GlyphBytesMax;
constexpr int FramePrologueMax = sizeof("\x1b[?25l") - 1;
constexpr int FrameEpilogueMax = CharsetSwitchMax + CursorMoveMax + sizeof("\x1b[?25h") - 1;
constexpr int StopSequenceMax = sizeof("\x1b[0m") - 1 + CharsetSwitchMax + CursorMoveLongMax +
                                sizeof("\r\n") - 1 + sizeof("\x1b[?25h") - 1;
// Every cell changed, with a move, a colour change and a charset switch each,
// then the cursor and the ending sequence: no frame can be longer.
constexpr int FrameBytesMax = FramePrologueMax + ScreenRows * ScreenColumns * CellBytesMax +
                              FrameEpilogueMax + StopSequenceMax;
static_assert(ScreenRows <= 99 && ScreenColumns <= 99,
              "CursorMoveMax assumes two-digit screen coordinates");
static_assert(FrameBytesMax < 64 * 1024, "a frame fits one static buffer");

// What the terminal shows now, as far as the frames sent so far tell.
struct ShownFrame {
  uint8_t cells[ScreenBytes];  // the text memory as last sent
  bool valid = false;          // false: the next frame draws every cell
  int attribute = -1;          // attribute of the terminal's SGR state; -1 unknown
  int cursorColumn = -1;       // terminal cursor, 0-based; -1 unknown
  int cursorRow = -1;
  bool cursorShown = true;   // as the terminal had it before our first frame
  bool lineDrawing = false;  // the DEC line-drawing set is in use (only within a frame)
  TerminalCharset charset = TerminalCharset::Utf8;  // how the terminal reads bytes
};

// The terminal's size in cells; only the part within 80x25 is drawn.
struct TerminalSize {
  int rows = ScreenRows;
  int columns = ScreenColumns;
};

bool TerminalTooSmall(TerminalSize size);

// The screen's cursor as the frame should leave it.
struct FrameCursor {
  int column, row;  // 0-based screen position
  bool hidden;
};

// Writes SGR for a PC attribute into out (at least SgrMax bytes): always
// reset first, then blink for bit 7, the foreground and the background.
// Returns its length.
int AttributeSgr(uint8_t attribute, char* out);

// Appends to out (at least FrameBytesMax bytes) what brings the terminal from
// `shown` to `memory` and `cursor`, and updates `shown`. An invalid `shown`
// draws every visible cell. Returns the byte count; 0 when nothing changed.
int RenderFrame(const uint8_t* memory, FrameCursor cursor, TerminalSize size, ShownFrame& shown,
                char* out);

// Clears the whole terminal to black, with the cursor hidden: an erase, then
// blanks in light grey on black written over every cell outside the 80x25
// picture (every cell when `aroundPicture` is false), since some terminals
// erase in their own background colour. Renders rows from *row on (start with
// 0) as far as capacity allows and advances *row; done when it reaches
// size.rows. Leaves `shown` invalid.
int RenderBlackout(TerminalSize size, bool aroundPicture, int* row, ShownFrame& shown, char* out,
                   int capacity);

// The message of a terminal too small for the screens, centred, on a
// terminal just blacked out: its size, the size needed, that Escape quits.
// Writes at most TooSmallMessageMax bytes.
constexpr int TooSmallMessageMax = 256;
int RenderTooSmallMessage(TerminalSize size, ShownFrame& shown, char* out);
// The message's last row, 1-based.
int TooSmallMessageBottom(TerminalSize size);

// Rows from the top that hold something visible of the picture on a
// terminal of this size; blanks on black are nothing.
int TextRows(const uint8_t* cells, TerminalSize size);

// The ending: colours reset, the ordinary character set, the cursor shown at
// the start of the row below the first textRows rows, where the shell's
// prompt comes. When that row is past the terminal's last, a line end from
// the last row scrolls the terminal up by one. Writes at most
// StopSequenceMax bytes; returns the count.
int RenderStopSequence(int textRows, TerminalSize size, char* out);
