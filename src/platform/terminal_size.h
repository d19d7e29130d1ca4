// What a terminal of a given size shows of the 80x25 screen, the same on
// every host (a Linux terminal, a Windows console window): whether it is
// large enough, the message shown instead when it is not, the rows that hold
// text, and where the prompt comes after the run. Pure.
#pragma once

#include <cstdint>

#include "platform/video.h"
#include "text/short_text.h"

// The smallest terminal that shows the screens: every column, and every row
// but the 25th, which holds only the background pattern. A smaller one shows
// a message instead.
constexpr int MinimumColumns = ScreenColumns;
constexpr int MinimumRows = ScreenRows - 1;

// The terminal's size in cells; only the part within 80x25 is drawn.
struct TerminalSize {
  int rows = ScreenRows;
  int columns = ScreenColumns;
};

bool TerminalTooSmall(TerminalSize size);
// The screen's rows and columns that the terminal has room for.
int VisibleRows(TerminalSize size);
int VisibleColumns(TerminalSize size);

// The message of a terminal too small for the screens, centred: its size,
// the size needed, that Escape quits. Each line is cut to the terminal's
// width; lines below its last row are left out.
constexpr int TooSmallMessageLines = 3;
struct MessageLine {
  ShortText text;
  int column, row;  // 0-based
};
// Fills lines; returns how many there are room for.
int LayOutTooSmallMessage(TerminalSize size, MessageLine (&lines)[TooSmallMessageLines]);
// The message's last row, 1-based.
int TooSmallMessageBottom(TerminalSize size);

// Rows from the top that hold something visible of the picture on a
// terminal of this size; blanks on black are nothing.
int TextRows(const uint8_t* cells, TerminalSize size);

// Where the shell's prompt comes after the run: the start of the row below
// the first textRows rows. When that row is past the terminal's last, the
// cursor goes to the last row, and a line end from there scrolls the
// terminal up by one.
struct PromptPlace {
  int row;  // 0-based
  bool scroll;
};
PromptPlace PromptPlaceAfter(int textRows, TerminalSize size);
