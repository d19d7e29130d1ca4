// Keys typed while the terminal is too small to show the screens: the user
// cannot see what they would do, so they wait, in order, until it has grown.
// Escape is the exception: it ends the run wherever it comes, so it is given
// at once and the keys held before it go with it. The same on every host.
#pragma once

#include "platform/key_decode.h"

// Keys held at the most; more are dropped.
constexpr int HeldKeysMax = 256;

void DropHeldKeys();
// The next held key, when the terminal shows the screens again; false when
// it is still too small or none is held.
bool TakeHeldKey(bool tooSmall, DecodedKey* key);
// A key just read: true when the run takes it now, false when it is held.
bool PassOrHoldKey(bool tooSmall, DecodedKey key);
