#pragma once

// Draws the animated destination screen from ProductTitle. Leaves
// CurrentAttribute 15, the cursor visible at (1, 1), the window whole.
void ShowDestinationScreen();
