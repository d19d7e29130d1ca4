#include "screen/closing_screen.h"

#include "platform/console.h"
#include "platform/process.h"
#include "platform/random.h"
#include "screen/screen_model.h"
#include "text/text_helpers.h"

namespace {

constexpr uint8_t Marker = 254;  // small filled square
constexpr uint16_t FadeStepMs = 70;

constexpr uint16_t CreditFade[] = {8, 7, 2, 10};   // dark grey to light green
constexpr uint16_t MessageFade[] = {8, 7, 3, 11};  // dark grey to light cyan

// Blanks in light grey, row 25 up to row 1.
void BlankFromBottom() {
  const ShortText blanks = RepeatChar(' ', 80);
  for (uint16_t row = ScreenRows; row >= 1; --row) {
    WriteAt(1, row, LightGrey, Black, blanks);
    WaitMs(20);
  }
}

// Inserting a blank line at each row in turn pushes the old screen down and
// off; the blank lines take CurrentAttribute.
void SlideDown() {
  for (uint8_t row = 1; row <= ScreenRows; ++row) {
    SetCursor(1, row);
    InsertLine();
    WaitMs(15);
  }
}

// Insertions from row 25 up to row 1 spread the top half over every other
// row; 26 more at row 1 push it all off the screen.
void SpreadAndSlide() {
  for (int counter = ScreenRows; counter >= -ScreenRows; --counter) {
    SetCursor(1, static_cast<uint8_t>(counter < 1 ? 1 : counter));
    InsertLine();
    WaitMs(15);
  }
}

void RunTransition(uint16_t which) {
  switch (which) {
    case 0:
      BlankFromBottom();
      break;
    case 1:
      SlideDown();
      break;
    default:
      SpreadAndSlide();
      break;
  }
}

// The marker, then the line rewritten whole in each colour of the fade.
void FadeInLine(uint16_t row, const ShortText& text, const uint16_t (&fade)[4]) {
  WriteAt(1, row, LightBlue, Black, CharText(Marker));
  for (int i = 0; i < 4; ++i) {
    if (i > 0) WaitMs(FadeStepMs);
    WriteAt(3, row, fade[i], Black, text);
  }
}

}  // namespace

void ShowClosingScreen(const ShortText& message) {
  SetCursorShape(0, 32);
  RunTransition(RandomBelow(3));
  FadeInLine(1, TextOf("ZerithInstaller v1.0 by Orvane Tessik"), CreditFade);
  FadeInLine(2, TextOf("Originally Created by: Brimsel of Tuvenor"), CreditFade);
  FadeInLine(3, message, MessageFade);
  SetCursorShape(7, 6);
  SetCursor(1, 3);
}

void FinishAndExit(ShortText message, uint8_t exitCode) {
  ShowClosingScreen(message);
  Halt(exitCode);
}
