#include "screen/destination_screen.h"

#include "screen/banner.h"
#include "screen/layout.h"
#include "screen/product_title.h"
#include "screen/screen_model.h"
#include "screen/uncrunch.h"
#include "text/text_helpers.h"

namespace {

// Code page 437 line drawing.
constexpr uint8_t HorizontalLine = 196;
constexpr uint8_t TopLeftCorner = 218;
constexpr uint8_t TopRightCorner = 191;
constexpr uint8_t VerticalLine = 179;
constexpr uint8_t BottomLeftCorner = 192;
constexpr uint8_t BottomRightCorner = 217;
constexpr uint8_t Blank = 32;

constexpr uint16_t GrowStepMs = 15;
constexpr int LogAreaSteps = (LogRight - LogLeft + 1) / 2;  // 66 columns
constexpr int BoxSteps = 30;                                // 62 columns: 16 to 77
constexpr int PatternMinLength = 79;

// Left column of a growing shape of the given width; the shapes are centred
// on column 46.5, right of the screen's middle.
uint16_t GrowingShapeColumn(uint8_t width) {
  return static_cast<uint16_t>((80 - width) / 2 + 7);
}

ShortText BuildPatternLine() {
  ShortText line;
  const ShortText separator = RepeatChar(Blank, 2);
  while (line.length < PatternMinLength) {
    AppendText(line, ProductTitle);
    AppendText(line, separator);
  }
  return line;
}

// Each row shows the line rotated two more characters to the left, so the
// titles slant from row to row.
void DrawPattern() {
  ShortText line = BuildPatternLine();
  for (uint16_t row = 1; row <= ScreenRows; ++row) {
    WriteAt(1, row, DarkGrey, Black, line);
    AppendText(line, SubText(line, 1, 2));
    DeleteText(line, 1, 2);
  }
}

// Blanks and zeros of the banner are holes through which the pattern shows.
void OverlayBanner() {
  FillBytes(SpareScreen, ScreenBytes, 0);
  Uncrunch(BannerImage, SpareScreen, BannerImageLength);
  for (int cell = 0; cell < ScreenColumns * ScreenRows; ++cell) {
    const uint8_t c = SpareScreen[2 * cell];
    if (c == Blank || c == 0) continue;
    ScreenMemory[2 * cell] = c;
    ScreenMemory[2 * cell + 1] = SpareScreen[2 * cell + 1];
  }
  NoteScreenWritten();
}

void GrowLogArea() {
  ShortText blanks;
  ShortText rule;
  for (int step = 1; step <= LogAreaSteps; ++step) {
    AppendText(blanks, RepeatChar(Blank, 2));
    AppendText(rule, RepeatChar(HorizontalLine, 2));
    const uint16_t column = GrowingShapeColumn(rule.length);
    WriteAt(column, LogTop - 1, LightCyan, Black, rule);
    for (uint16_t row = LogTop; row <= LogBottom; ++row)
      WriteAt(column, row, LightGrey, Black, blanks);
    WriteAt(column, LogBottom + 1, LightCyan, Black, rule);
    WaitMs(GrowStepMs);
  }
}

ShortText TwoChars(uint8_t first, uint8_t second) {
  ShortText text = CharText(first);
  AppendText(text, CharText(second));
  return text;
}

}  // namespace

void GrowFieldBox() {
  ShortText top = TwoChars(TopLeftCorner, TopRightCorner);
  ShortText middle = TwoChars(VerticalLine, VerticalLine);
  ShortText bottom = TwoChars(BottomLeftCorner, BottomRightCorner);
  for (int step = 1; step <= BoxSteps; ++step) {
    InsertText(RepeatChar(HorizontalLine, 2), top, 2);
    InsertText(RepeatChar(Blank, 2), middle, 2);
    InsertText(RepeatChar(HorizontalLine, 2), bottom, 2);
    const uint16_t column = GrowingShapeColumn(top.length);
    WriteAt(column, FieldRow - 1, Cyan, Black, top);
    WriteAt(column, FieldRow, Cyan, Black, middle);
    WriteAt(column, FieldRow + 1, Cyan, Black, bottom);
    WaitMs(GrowStepMs);
  }
}

void DrawTitleBackground() {
  CurrentAttribute = White + 16 * Black;
  ClearWindow();
  SetCursorShape(0, 32);
  DrawPattern();
  OverlayBanner();
}

void DrawLabel(uint16_t column, uint16_t row, const ShortText& text) {
  ShortText frame = CharText('/');
  AppendText(frame, RepeatChar(Blank, static_cast<uint8_t>(text.length + 2)));
  AppendText(frame, CharText('\\'));
  WriteAt(column, row, White, Black, frame);
  WriteAt(column + 2, row, LightBlue, Black, text);
}

void ShowDestinationScreen() {
  DrawTitleBackground();
  GrowLogArea();
  GrowFieldBox();
  DrawLabel(19, FieldRow - 1, TextOf("where to extract"));
  SetCursorShape(7, 6);
}
