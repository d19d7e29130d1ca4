#include "text/line_editor.h"

#include "platform/key_decode.h"
#include "screen/screen_model.h"

namespace {

constexpr uint8_t KeyExtended = 0, KeyBackspace = 8, KeyEnter = 13, KeyEscape = 27;

// The characters of a DOS path: letters, digits and : \ . - ~ ( ) $ ! #.
bool IsPathCharacter(uint8_t key) {
  if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9')) {
    return true;
  }
  switch (key) {
    case ':':
    case '\\':
    case '.':
    case '-':
    case '~':
    case '(':
    case ')':
    case '$':
    case '!':
    case '#':
      return true;
    default:
      return false;
  }
}

// Shows the shortened text with the fill character after it, so that its old
// last character does not stay visible.
void RedrawAfterDeletion(uint16_t column, uint16_t row, const ShortText& text, uint8_t fill) {
  WriteCharsAt(column, row, ConcatText(text, CharText(fill)));
}

int ClampPosition(int position, const ShortText& text) {
  if (position < 0) return 0;
  if (position > text.length) return text.length;
  return position;
}

// Acts on the second code of an extended key; returns the new position.
int ApplyExtendedKey(uint8_t scan, int position, ShortText& text, uint16_t column, uint16_t row,
                     uint8_t fill) {
  switch (scan) {
    case ScanRight:
      return ClampPosition(position + 1, text);
    case ScanLeft:
      return ClampPosition(position - 1, text);
    case ScanHome:
      return 0;
    case ScanEnd:
      return text.length;
    case ScanDelete:
      DeleteText(text, static_cast<int16_t>(position + 1), 1);
      RedrawAfterDeletion(column, row, text, fill);
      return ClampPosition(position, text);
    default:
      return position;
  }
}

}  // namespace

ShortText EditLine(uint16_t column, uint16_t row, int16_t maximumLength, const ShortText& initial,
                   uint8_t fillCharacter) {
  ShortText text;
  AssignText(text, initial);
  int position = text.length;
  uint8_t key = 0;
  do {
    WriteCharsAt(column, row, text);
    SetCursor(static_cast<uint8_t>(column + position), static_cast<uint8_t>(row));
    key = ReadKeyRaw();
    if (key == KeyExtended) {
      // Whatever the second code is (13 and 27 included), the editing goes on.
      position = ApplyExtendedKey(ReadKeyRaw(), position, text, column, row, fillCharacter);
    } else if (key == KeyBackspace) {
      if (position > 0) {
        DeleteText(text, static_cast<int16_t>(position), 1);
        RedrawAfterDeletion(column, row, text, fillCharacter);
        --position;
      }
    } else if (key == KeyEscape) {
      // The field keeps showing what was typed; only the result goes back.
      AssignText(text, initial);
    } else if (key != KeyEnter && IsPathCharacter(key) && text.length < maximumLength) {
      ++position;
      InsertText(CharText(key), text, static_cast<int16_t>(position));
      // A maximum above 255 lets the insertion be cut; the cursor stays on the text.
      position = ClampPosition(position, text);
    }
  } while (key != KeyEnter && key != KeyEscape);
  return text;
}
