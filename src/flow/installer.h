// One run of the installer and the values it owns.
#pragma once

#include "text/short_text.h"

// The destination as the user typed it, before any backslash is added.
extern ShortText TypedDestination;

// Start-up, destination dialogue, extraction and ending; never returns.
[[noreturn]] void RunInstaller();
// Start-up phase: services, screen model, seed, title read.
void StartUpAndReadTitle();
