#pragma once

#include "text/short_text.h"

// Asks the question in the destination field (row 23, columns 17 to 76) and
// reads one key. Returns true when the user declined (anything but Enter, Y,
// y, J, j). The screen is restored cell for cell; the cursor is not.
bool AskYesNo(ShortText question);
