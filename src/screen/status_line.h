#pragma once

#include <cstdint>

#include "text/short_text.h"

// The last `width` characters of text, padded with PadToWidth.
ShortText FitTail(const ShortText& text, int16_t width);
// Bar of p div 5 cells from column 53, a half cell at 54 + cells when p mod 5
// is 4, the percentage (at most 100) at column 75, on the console cursor's row.
void ShowProgress(uint8_t percent);
