// The colour text screen as 25 rows of 80 two-byte cells (character, then
// attribute = foreground + 16 * background, bit 7 blink) and the small module
// of direct writers, cursor, waits and raw keys that every screen uses.
// Coordinates are 1-based (column, row).
#pragma once

#include <cstdint>

// The cursor (SetCursor, SetCursorShape), the console window (SetWindow) and
// the raw key read (ReadKeyRaw) are the platform's own, declared in the
// headers below; the screen memory is the platform's ScreenMemory.
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "text/short_text.h"

extern uint16_t ActivePage;
// Byte offset of ActivePage's first cell; only WriteAt and WriteCharsAt add it.
extern uint16_t PageBase;

void InitScreenModel();

// Writes the text into consecutive cells from (column, row) with attribute
// (foreground + 16 * background) mod 256. Past column 80 it goes on in the
// next row; cells beyond the last cell of the page are dropped.
void WriteAt(uint16_t column, uint16_t row, uint16_t foreground, uint16_t background,
             const ShortText& text);
// As WriteAt, but attribute bytes keep their values.
void WriteCharsAt(uint16_t column, uint16_t row, const ShortText& text);
// Presents the screen, then pauses; the break key ends the pause and the run.
void WaitMs(uint16_t milliseconds);
// Milliseconds asked of WaitMs since program start (tests read it to check
// an animation's pacing without timing it).
uint32_t TotalWaitedMs();
// Forward copy in four-byte units, then single bytes; areas must not overlap.
void CopyBytes(const void* source, void* destination, uint16_t count);
// Two-byte units holding the value twice, then one byte for an odd count.
void FillBytes(void* destination, uint16_t count, uint8_t value);
