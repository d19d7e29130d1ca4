#pragma once

#include <cstdint>

#include "text/short_text.h"

// One of three random transitions, the credits and the fading message, then
// the exit code (ExitDone, ExitGivenUp, ExitFailed). Needs the console window
// to be the whole screen.
[[noreturn]] void FinishAndExit(ShortText message, uint8_t exitCode);
// The same screen without the ending, for a run that goes on after it (the
// setup command).
void ShowClosingScreen(const ShortText& message);
