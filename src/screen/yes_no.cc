/*
 * Puts a question over the current screen, reads one key and puts the screen back. Its result is
 * true for no, so callers test for a refusal.
 */
#include "screen/yes_no.h"

#include "platform/key_decode.h"
#include "screen/layout.h"
#include "screen/screen_model.h"
#include "text/text_helpers.h"

namespace {

// Enter, and Y or J in either case.
bool IsYes(uint8_t key) {
  switch (key) {
    case KeyEnter:
    case 'J':
    case 'Y':
    case 'j':
    case 'y':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool AskYesNo(ShortText question) {
  // Saved before the question is drawn; whatever SpareScreen held is overwritten.
  CopyBytes(ScreenMemory, SpareScreen, ScreenBytes);
  SetCursor(static_cast<uint8_t>(FieldColumn + question.length), FieldRow);
  WriteAt(FieldColumn, FieldRow, White, Black,
          PadToWidth(question, static_cast<uint8_t>(FieldWidth)));
  bool declined = !IsYes(ReadKeyRaw());
  CopyBytes(SpareScreen, ScreenMemory, ScreenBytes);
  return declined;
}
