// Turns the text memory into the bytes a terminal needs to show it: cursor
// moves, SGR colours and UTF-8 glyphs, only for cells that differ from the
// frame sent before. Pure: no descriptor, no clock.
#pragma once

#include <cstdint>

#include "platform/cp437.h"
#include "platform/video.h"

// Longest pieces of a frame, from their longest forms.
constexpr int CursorMoveMax = sizeof("\x1b[25;80H") - 1;  // also row 26 below the screen
constexpr int SgrMax = sizeof("\x1b[0;5;97;47m") - 1;
constexpr int CellBytesMax = CursorMoveMax + SgrMax + Cp437Utf8Max;
constexpr int FramePrologueMax =
    sizeof("\x1b[?25l") - 1 + sizeof("\x1b[0m") - 1 + sizeof("\x1b[H\x1b[2J") - 1;
constexpr int FrameEpilogueMax = CursorMoveMax + sizeof("\x1b[?25h") - 1;
constexpr int StopSequenceMax =
    sizeof("\x1b[0m") - 1 + CursorMoveMax + sizeof("\r\n") - 1 + sizeof("\x1b[?25h") - 1;
// Every cell changed, with a move and a colour change each, then the cursor
// and the ending sequence: no frame can be longer.
constexpr int FrameBytesMax = FramePrologueMax + ScreenRows * ScreenColumns * CellBytesMax +
                              FrameEpilogueMax + StopSequenceMax;
static_assert(ScreenRows + 1 <= 99 && ScreenColumns <= 99,
              "CursorMoveMax assumes two-digit terminal coordinates");
static_assert(FrameBytesMax < 64 * 1024, "a frame fits one static buffer");

// What the terminal shows now, as far as the frames sent so far tell.
struct ShownFrame {
  uint8_t cells[ScreenBytes];  // the text memory as last sent
  bool valid = false;          // false: the next frame redraws everything
  int attribute = -1;          // attribute of the terminal's SGR state; -1 unknown
  int cursorColumn = -1;       // terminal cursor, 0-based; -1 unknown
  int cursorRow = -1;
  bool cursorShown = true;  // as the terminal had it before our first frame
};

// The terminal's size in cells; only the part within 80x25 is drawn.
struct TerminalSize {
  int rows = ScreenRows;
  int columns = ScreenColumns;
};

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
// clears the terminal and draws every visible cell. Returns the byte count;
// 0 when nothing changed.
int RenderFrame(const uint8_t* memory, FrameCursor cursor, TerminalSize size, ShownFrame& shown,
                char* out);

// The ending: colours reset, cursor on the line below the drawn screen (the
// terminal scrolls when the screen fills it), cursor shown. Writes at most
// StopSequenceMax bytes; returns the count.
int RenderStopSequence(TerminalSize size, char* out);
