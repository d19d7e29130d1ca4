#pragma once

#include <cstdint>

#include "text/short_text.h"

// Draws the animated destination screen from ProductTitle. Leaves
// CurrentAttribute 15, the cursor visible at (1, 1), the window whole.
void ShowDestinationScreen();

// The pieces the installer's screens share. The screen cleared in white on
// black, the cursor hidden, the slanting title pattern and the banner over it.
void DrawTitleBackground();
// The field's box on rows 22 to 24, in cyan, growing from the middle in 30
// steps of 15 ms.
void GrowFieldBox();
// A label on a frame line: a slash, a blank, the text in light blue, a blank,
// a backslash; the slashes in white.
void DrawLabel(uint16_t column, uint16_t row, const ShortText& text);
