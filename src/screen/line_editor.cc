#include "screen/line_editor.h"

#include "platform/key_decode.h"
#include "screen/screen_model.h"
#include "text/text_helpers.h"

namespace {

// Shows the shortened text with the fill character after it, so that its old
// last character does not stay visible.
void RedrawAfterDeletion(const LineField& field, const ShortText& text) {
  WriteCharsAt(field.column, field.row, ConcatText(text, CharText(field.fillCharacter)));
}

int16_t ClampedPosition(int position, const ShortText& text) {
  if (position < 0) return 0;
  if (position > text.length) return text.length;
  return static_cast<int16_t>(position);
}

void ApplyExtendedKey(const LineField& field, LineEditState& state, uint8_t scanCode) {
  switch (scanCode) {
    case ScanRight:
      ++state.position;
      break;
    case ScanLeft:
      --state.position;
      break;
    case ScanHome:
      state.position = 0;
      break;
    case ScanEnd:
      state.position = state.text.length;
      break;
    case ScanDelete:
      DeleteText(state.text, static_cast<int16_t>(state.position + 1), 1);
      RedrawAfterDeletion(field, state.text);
      break;
    default:
      break;
  }
  state.position = ClampedPosition(state.position, state.text);
}

void ApplyBackspace(const LineField& field, LineEditState& state) {
  if (state.position == 0) return;
  DeleteText(state.text, state.position, 1);
  RedrawAfterDeletion(field, state.text);
  --state.position;
}

void ApplyCharacter(const LineField& field, LineEditState& state, uint8_t key) {
  if (!IsPathCharacter(key) || state.text.length >= field.maximumLength) return;
  ++state.position;
  InsertText(CharText(key), state.text, state.position);
  // With a maximum above 255 the insertion may be cut; the cursor stays on the text.
  state.position = ClampedPosition(state.position, state.text);
}

}  // namespace

bool ApplyEditKey(const LineField& field, LineEditState& state, uint8_t key, uint8_t scanCode) {
  switch (key) {
    case KeyExtended:
      // Whatever the second code is (13 and 27 included), the editing goes on.
      ApplyExtendedKey(field, state, scanCode);
      return false;
    case KeyBackspace:
      ApplyBackspace(field, state);
      return false;
    case KeyEnter:
      return true;
    case KeyEscape:
      // Only the result goes back; the field keeps showing what was typed.
      AssignText(state.text, field.initial);
      return true;
    default:
      ApplyCharacter(field, state, key);
      return false;
  }
}

ShortText EditLine(uint16_t column, uint16_t row, int16_t maximumLength, const ShortText& initial,
                   uint8_t fillCharacter, const ShortText* start) {
  LineField field{column, row, maximumLength, fillCharacter, initial};
  LineEditState state;
  AssignText(state.text, start != nullptr ? *start : initial);
  state.position = state.text.length;
  bool done = false;
  while (!done) {
    WriteCharsAt(column, row, state.text);
    SetCursor(static_cast<uint8_t>(column + state.position), static_cast<uint8_t>(row));
    uint8_t key = ReadKeyRaw();
    uint8_t scanCode = key == KeyExtended ? ReadKeyRaw() : 0;
    done = ApplyEditKey(field, state, key, scanCode);
  }
  return state.text;
}
