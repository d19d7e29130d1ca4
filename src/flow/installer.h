// One run of the installer and the values it owns.
#pragma once

#include "platform/files.h"
#include "text/short_text.h"

// The installer's own executable, open from start-up until ExtractAll.
extern DosFile InstallerFile;
extern ShortText ProductTitle;
extern ShortText DestinationPath;
extern ShortText TypedDestination;

// Start-up, destination dialogue, extraction and ending; never returns.
[[noreturn]] void RunInstaller();
// Start-up phase: services, screen model, seed, title read.
void StartUpAndReadTitle();
