// The licence a vendor stores, shown before the destination screen: the text
// between two rules, scrolled with the arrow keys, PgUp, PgDn, Home and End,
// and the question in the field's box below it.
#pragma once

#include <cstdint>

// The text's rows on the screen, 12 at a time.
constexpr int LicenceRows = 12;
// Columns 2 to 79; a longer line goes on in the next row, broken after its
// last blank that fits.
constexpr uint32_t LicenceWidth = 78;

// One row of the text: the bytes shown, and where the row after it starts.
struct LicenceRow {
  uint32_t start;
  uint32_t length;
  uint32_t next;
};

// The row that starts at start (code page 437 bytes, lines ended by LF).
LicenceRow LicenceRowAt(const uint8_t* text, uint32_t size, uint32_t start);
// How many rows the whole text takes.
uint32_t CountLicenceRows(const uint8_t* text, uint32_t size);

// Draws the screen and reads keys until the user answers: Y or J (either
// case) accept, N, n and Escape decline, the scrolling keys scroll, every
// other key is ignored. Returns true when the user declined. Leaves
// CurrentAttribute 15 and the window whole.
bool ShowLicenceScreen(const uint8_t* text, uint32_t size);
