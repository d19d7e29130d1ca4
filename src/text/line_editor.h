#pragma once

#include <cstdint>

#include "text/short_text.h"

// Edits one line in a screen field from (column, row). Returns the edited text
// on Enter, the initial text on Escape.
ShortText EditLine(uint16_t column, uint16_t row, int16_t maximumLength,
                   const ShortText& initial, uint8_t fillCharacter);
