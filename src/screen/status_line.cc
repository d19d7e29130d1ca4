#include "screen/status_line.h"

#include "platform/console.h"
#include "screen/layout.h"
#include "screen/screen_model.h"
#include "text/text_helpers.h"

namespace {

constexpr uint16_t BarColumn = 53;
constexpr uint16_t PercentColumn = 75;
constexpr uint8_t HalfBlock = 221;  // left half block of code page 437

}  // namespace

ShortText FitTail(const ShortText& text, int16_t width) {
  const int16_t fitted = width < 0 ? 0 : (width > ShortTextMax ? ShortTextMax : width);
  ShortText copy;
  AssignText(copy, text);
  if (copy.length > fitted) DeleteText(copy, 1, static_cast<int16_t>(copy.length - fitted));
  return PadToWidth(copy, static_cast<uint8_t>(fitted));
}

void ShowProgress(uint8_t percent) {
  // Cells and half cell come from the value as passed, so a value above 100
  // runs the bar on past column 72 while the text stays at 100%.
  const uint8_t cells = percent / 5;
  const bool half = percent % 5 == 4;
  const uint8_t shown = percent > 100 ? 100 : percent;
  const uint16_t row = CursorRow() + LogTop - 1;

  WriteAt(BarColumn, row, Black, LightGrey, RepeatChar(' ', cells));
  // One column stays between the bar and the half cell; it keeps what it
  // showed before.
  if (half) WriteAt(BarColumn + 1 + cells, row, LightGrey, Black, CharText(HalfBlock));
  WriteAt(PercentColumn, row, White, Black, ConcatText(LongToText(shown), TextOf("%")));
}
