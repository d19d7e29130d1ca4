/*
 * Writes text straight into the cells of the screen memory and paces the animations.
 * InitScreenModel sets PageBase, which both writers add to their cell addresses, so it belongs
 * before the first write if another page may be active. The writers only note that the screen
 * changed; WaitMs presents it.
 */
#include "screen/screen_model.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/video.h"

uint16_t ActivePage = 0;
uint16_t PageBase = 0;

namespace {

uint32_t totalWaitedMs = 0;

// One display page; the platform's only page starts at the memory's start.
constexpr uint16_t PageBytes = ScreenBytes;

// Cells from (column, row) that the text may fill without passing the last
// cell of the page.
int CellsToWrite(uint16_t column, uint16_t row, int length) {
  // Counts cells from 0 across the page: column 75 of row 25 is 24 * 80 + 74 = 1994, which leaves
  // room for 6 characters.
  int first = (row - 1) * ScreenColumns + (column - 1);
  int room = ScreenColumns * ScreenRows - first;
  if (room < 0) room = 0;
  return length < room ? length : room;
}

uint8_t* CellAddress(uint16_t column, uint16_t row) {
  // Each cell takes two bytes, so the column offset is doubled; the character comes first and the
  // attribute after it.
  return ScreenMemory + PageBase + (row - 1) * ScreenRowBytes + (column - 1) * 2;
}

}  // namespace

void InitScreenModel() {
  ActivePage = VideoActivePage();
  PageBase = static_cast<uint16_t>(ActivePage * PageBytes);
}

void WriteAt(uint16_t column, uint16_t row, uint16_t foreground, uint16_t background,
             const ShortText& text) {
  if (text.length == 0) return;
  // White (15) on background 1 gives 31; a background of 8 or more sets the blink bit.
  uint8_t attribute = static_cast<uint8_t>(foreground + 16 * background);
  uint8_t* cell = CellAddress(column, row);
  int count = CellsToWrite(column, row, text.length);
  for (int i = 0; i < count; ++i) {
    cell[2 * i] = text.chars[i];
    cell[2 * i + 1] = attribute;
  }
  NoteScreenWritten();
}

void WriteCharsAt(uint16_t column, uint16_t row, const ShortText& text) {
  if (text.length == 0) return;
  uint8_t* cell = CellAddress(column, row);
  int count = CellsToWrite(column, row, text.length);
  for (int i = 0; i < count; ++i) cell[2 * i] = text.chars[i];
  NoteScreenWritten();
}

void WaitMs(uint16_t milliseconds) {
  // Presented before the sleep, so that the picture just drawn is visible during the pause. A wait
  // of 0 still presents and looks at the break key.
  PresentScreen();
  uint32_t microseconds = static_cast<uint32_t>(milliseconds) * 1000u;
  if (microseconds > 0) SleepMicroseconds(microseconds);
  // Adds the time asked for, not the time that passed.
  totalWaitedMs += milliseconds;
  // The animations write no console text, so the break key is looked at here.
  ActOnBreak();
}

uint32_t TotalWaitedMs() {
  return totalWaitedMs;
}

// A count of 10 makes two four-byte moves and then two single bytes.
void CopyBytes(const void* source, void* destination, uint16_t count) {
  const auto* from = static_cast<const uint8_t*>(source);
  auto* to = static_cast<uint8_t*>(destination);
  int units = count / 4;
  for (int i = 0; i < units; ++i) {
    std::memcpy(to, from, 4);  // one unaligned four-byte move
    from += 4;
    to += 4;
  }
  for (int i = 0; i < count % 4; ++i) *to++ = *from++;
}

void FillBytes(void* destination, uint16_t count, uint8_t value) {
  auto* to = static_cast<uint8_t*>(destination);
  int units = count / 2;
  for (int i = 0; i < units; ++i) {
    to[0] = value;
    to[1] = value;
    to += 2;
  }
  if (count % 2 != 0) *to = value;
}
