/*
 * Breaks the licence text into rows as it is needed, shows a window of them and turns an answer
 * key into a result. LicenceRowAt decides where each row ends; counting and drawing both walk the
 * text through it, so their row numbers agree. No row index is kept: the key loop holds just the
 * top row's number, and each redraw walks from the start of the text to find that row.
 */
#include "screen/licence_screen.h"

#include <cstring>

#include "platform/key_decode.h"
#include "screen/destination_screen.h"
#include "screen/layout.h"
#include "screen/screen_model.h"
#include "text/line_buffer.h"
#include "text/text_helpers.h"

namespace {

constexpr uint8_t HorizontalLine = 196;
// The bottom rule falls on row 7 + 12 + 1 = 20, so the text fills rows 8 to 19.
constexpr uint16_t TopRule = 7, BottomRule = TopRule + LicenceRows + 1;
constexpr uint16_t TextColumn = 2;

const char Question[] = "Do you accept the licence? [y/n] ";

// The size is tested first, so the byte just past the text is not read.
bool IsRowEnd(const uint8_t* text, uint32_t size, uint32_t at) {
  return at == size || text[at] == '\n';
}

// Where the row at index row starts.
uint32_t RowStart(const uint8_t* text, uint32_t size, uint32_t row) {
  uint32_t start = 0;
  for (uint32_t i = 0; i < row && start < size; ++i) start = LicenceRowAt(text, size, start).next;
  return start;
}

void DrawRule(uint16_t row) {
  WriteAt(1, row, LightCyan, Black, RepeatChar(HorizontalLine, ScreenColumns));
}

// The rows from top on, and where they stand in the whole text.
void DrawText(const uint8_t* text, uint32_t size, uint32_t top, uint32_t total) {
  uint32_t start = RowStart(text, size, top);
  ShortText shown;
  shown.length = ScreenColumns;
  for (uint16_t row = TopRule + 1; row < BottomRule; ++row) {
    std::memset(shown.chars, ' ', ScreenColumns);
    if (start < size) {
      const LicenceRow line = LicenceRowAt(text, size, start);
      std::memcpy(shown.chars + TextColumn - 1, text + line.start, line.length);
      start = line.next;
    }
    WriteAt(1, row, LightGrey, Black, shown);
  }
  char place[48];
  LineBuffer line = LineInto(place);
  AppendChars(line, "lines ");
  AppendUnsigned(line, top + 1);
  AppendChar(line, '-');
  AppendUnsigned(line, top + LicenceRows < total ? top + LicenceRows : total);
  AppendChars(line, " of ");
  AppendUnsigned(line, total);
  // Drawn anew each time because the position label changes length; a shorter one would leave the
  // old one's first cell standing.
  DrawRule(BottomRule);
  DrawLabel(4, BottomRule, TextOf("\x18\x19 PgUp PgDn"));
  DrawLabel(static_cast<uint16_t>(ScreenColumns - 6 - line.length), BottomRule, TextOf(place));
}

// The new top row after a scrolling key; other keys leave it.
uint32_t Scrolled(uint8_t scan, uint32_t top, uint32_t lastTop) {
  // The tests come before the unsigned subtractions, which would wrap below zero. With lastTop 28,
  // PgDn goes 0, 12, 24, 28.
  switch (scan) {
    case ScanUp:
      return top > 0 ? top - 1 : 0;
    case ScanDown:
      return top < lastTop ? top + 1 : lastTop;
    case ScanPageUp:
      return top > LicenceRows ? top - LicenceRows : 0;
    case ScanPageDown:
      return top + LicenceRows < lastTop ? top + LicenceRows : lastTop;
    case ScanHome:
      return 0;
    case ScanEnd:
      return lastTop;
    default:
      return top;
  }
}

}  // namespace

LicenceRow LicenceRowAt(const uint8_t* text, uint32_t size, uint32_t start) {
  uint32_t end = start;
  while (!IsRowEnd(text, size, end) && end - start < LicenceWidth) ++end;
  if (IsRowEnd(text, size, end)) return {start, end - start, end < size ? end + 1 : end};
  // Longer than a row: the blank the row is broken at is not shown.
  if (text[end] == ' ') return {start, end - start, end + 1};
  // Goes back to just after the last blank. Without a blank the row is cut at the full width;
  // either way next lies beyond start, so the walks end.
  uint32_t cut = end;
  while (cut > start && text[cut - 1] != ' ') --cut;
  if (cut == start) return {start, end - start, end};
  return {start, cut - 1 - start, cut};
}

// A final LF adds no empty row, and an empty text has none.
uint32_t CountLicenceRows(const uint8_t* text, uint32_t size) {
  uint32_t rows = 0;
  for (uint32_t start = 0; start < size; start = LicenceRowAt(text, size, start).next) ++rows;
  return rows;
}

bool ShowLicenceScreen(const uint8_t* text, uint32_t size) {
  DrawTitleBackground();
  DrawRule(TopRule);
  DrawLabel(4, TopRule, TextOf("licence"));
  GrowFieldBox();
  const ShortText question = TextOf(Question);
  WriteAt(FieldColumn, FieldRow, White, Black,
          PadToWidth(question, static_cast<uint8_t>(FieldWidth)));
  SetCursorShape(7, 6);

  const uint32_t total = CountLicenceRows(text, size);
  // The last page stays full: 40 rows give 28, which shows rows 29 to 40.
  const uint32_t lastTop = total > LicenceRows ? total - LicenceRows : 0;
  uint32_t top = 0;
  for (;;) {
    DrawText(text, size, top, total);
    SetCursor(static_cast<uint8_t>(FieldColumn + question.length), FieldRow);
    const uint8_t key = ReadKeyRaw();
    // Letters in either case; Escape is no.
    const uint8_t letter = key | 0x20;
    if (key == KeyExtended) {
      // The second code is read here even for keys that do not scroll, or the next pass would take
      // it for a key of its own.
      top = Scrolled(ReadKeyRaw(), top, lastTop);
    } else if (letter == 'y' || letter == 'j') {
      return false;
    } else if (letter == 'n' || key == KeyEscape) {
      return true;
    }
  }
}
