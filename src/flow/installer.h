// One run of the installer and the values it owns.
#pragma once

#include <cstdint>

#include "payload/format.h"
#include "payload/payload_walk.h"
#include "text/short_text.h"

// The destination as the user typed it, before any backslash is added.
extern ShortText TypedDestination;

// Start-up, destination dialogue, extraction and ending; never returns.
[[noreturn]] void RunInstaller();
// Start-up phase: services, screen model, seed, title read.
void StartUpAndReadTitle();
// Opens InstallerFile and reads the title block into block, the seal checked
// against the whole payload; leaves the file just after the title block. A
// damaged installer is refused with one line on standard error, before
// anything is drawn or written. With totals, the records are counted in the
// same reading.
void OpenInstallerFile(uint8_t (&block)[TitleBlockSize], PayloadTotals* totals = nullptr);
