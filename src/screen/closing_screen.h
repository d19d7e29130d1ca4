#pragma once

#include "text/short_text.h"

// One of three random transitions, the credits and the fading message, then
// exit code 0. Needs the console window to be the whole screen.
[[noreturn]] void FinishAndExit(ShortText message);
