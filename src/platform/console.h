// The console: text output with a window, wrapping and scrolling, in
// CurrentAttribute, at the cursor of display page 0. Positions given to and
// taken from the console are 1-based within the window.
#pragma once

#include <cstdint>

#include "text/short_text.h"

// Attribute of console output: foreground + 16 * background.
extern uint8_t CurrentAttribute;

// Window becomes the whole screen; CurrentAttribute becomes the attribute of
// the cell under the cursor with bit 7 cleared.
void ConsoleStart();
// The window: columns left to right and rows top to bottom, in 1-based screen
// coordinates. Not checked; the cursor stays where it is.
void SetWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);

void ConsoleWrite(const ShortText& text);
void ConsoleWriteChar(uint8_t c);
void ConsoleWriteNumber(int32_t n);
void ConsoleNewLine();
void ClearWindow();
void ClearToLineEnd();
void InsertLine();
// Ignored when outside the window.
void MoveCursor(uint8_t column, uint8_t row);
uint8_t CursorRow();

// When the break key is pending: empties the keyboard, writes "^C" and a
// line end at the cursor and ends with Halt(255). Otherwise nothing. Every
// console write does this first; key waits, pauses and long loops call it.
void ActOnBreak();
