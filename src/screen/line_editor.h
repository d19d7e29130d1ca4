#pragma once

#include <cstdint>

#include "text/short_text.h"

// Edits one line in a screen field from (column, row). Returns the edited text
// on Enter, the initial text on Escape. The editing starts from *start when
// given (a suggestion that Escape does not give back), else from initial.
ShortText EditLine(uint16_t column, uint16_t row, int16_t maximumLength, const ShortText& initial,
                   uint8_t fillCharacter, const ShortText* start = nullptr);

// The field of one editing call, as EditLine was given it.
struct LineField {
  uint16_t column, row;   // the field's first cell
  int16_t maximumLength;  // the most characters typing may reach
  uint8_t fillCharacter;  // written after the text when a deletion shortens it
  ShortText initial;      // the text Escape gives back
};

// What one editing call works on.
struct LineEditState {
  ShortText text;    // capacity 255
  int16_t position;  // characters before the cursor, 0 to the text's length
};

// Acts on one key of EditLine: `key` as read, and for an extended key (key 0)
// its second code in `scanCode`. Draws only for Delete and Backspace. Returns
// true when the key ends the editing (Enter, Escape); no extended key does.
bool ApplyEditKey(const LineField& field, LineEditState& state, uint8_t key, uint8_t scanCode);
