#include "screen/licence_screen.h"

#include "platform/key_decode.h"
#include "screen/destination_screen.h"
#include "screen/layout.h"
#include "screen/screen_model.h"
#include "text/text_helpers.h"

namespace {

constexpr uint8_t HorizontalLine = 196;
constexpr uint8_t ArrowUp = 24, ArrowDown = 25;
constexpr uint16_t TopRule = 7, BottomRule = TopRule + LicenceRows + 1;
constexpr uint16_t TextColumn = 2;

const char Question[] = "Do you accept the licence? [y/n] ";

bool IsRowEnd(const uint8_t* text, uint32_t size, uint32_t at) {
  return at == size || text[at] == '\n';
}

// The rows before the one at index row.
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
  for (uint16_t row = 0; row < LicenceRows; ++row) {
    ShortText shown;
    if (start < size) {
      const LicenceRow line = LicenceRowAt(text, size, start);
      shown = TextOfBytes(text + line.start, static_cast<int>(line.length));
      start = line.next;
    }
    WriteAt(1, TopRule + 1 + row, LightGrey, Black,
            ConcatText(CharText(' '), PadToWidth(shown, static_cast<uint8_t>(LicenceWidth + 1))));
  }
  const uint32_t last = top + LicenceRows < total ? top + LicenceRows : total;
  ShortText place = TextOf("lines ");
  AppendText(place, LongToText(static_cast<int32_t>(top + 1)));
  AppendText(place, CharText('-'));
  AppendText(place, LongToText(static_cast<int32_t>(last)));
  AppendText(place, TextOf(" of "));
  AppendText(place, LongToText(static_cast<int32_t>(total)));
  DrawRule(BottomRule);
  ShortText keys = CharText(ArrowUp);
  AppendText(keys, CharText(ArrowDown));
  AppendText(keys, TextOf(" PgUp PgDn"));
  DrawLabel(4, BottomRule, keys);
  DrawLabel(static_cast<uint16_t>(ScreenColumns - 6 - place.length), BottomRule, place);
}

// The new top row after a scrolling key; other keys leave it.
uint32_t Scrolled(uint8_t scan, uint32_t top, uint32_t lastTop) {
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
  uint32_t cut = end;
  while (cut > start && text[cut - 1] != ' ') --cut;
  if (cut == start) return {start, end - start, end};
  return {start, cut - 1 - start, cut};
}

uint32_t CountLicenceRows(const uint8_t* text, uint32_t size) {
  uint32_t rows = 0;
  for (uint32_t start = 0; start < size; start = LicenceRowAt(text, size, start).next) ++rows;
  return rows;
}

bool ShowLicenceScreen(const uint8_t* text, uint32_t size) {
  DrawTitleBackground();
  DrawRule(TopRule);
  DrawLabel(4, TopRule, TextOf("licence"));
  DrawFieldBox();
  const ShortText question = TextOf(Question);
  WriteAt(FieldColumn, FieldRow, White, Black,
          PadToWidth(question, static_cast<uint8_t>(FieldWidth)));
  SetCursorShape(7, 6);

  const uint32_t total = CountLicenceRows(text, size);
  const uint32_t lastTop = total > LicenceRows ? total - LicenceRows : 0;
  uint32_t top = 0;
  for (;;) {
    DrawText(text, size, top, total);
    SetCursor(static_cast<uint8_t>(FieldColumn + question.length), FieldRow);
    const uint8_t key = ReadKeyRaw();
    if (key == KeyExtended) {
      top = Scrolled(ReadKeyRaw(), top, lastTop);
    } else if (key == 'Y' || key == 'y' || key == 'J' || key == 'j') {
      return false;
    } else if (key == 'N' || key == 'n' || key == KeyEscape) {
      return true;
    }
  }
}
