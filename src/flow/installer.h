// One run of the installer and the values it owns.
#pragma once

#include <cstdint>

#include "flow/command_line.h"
#include "payload/format.h"
#include "text/short_text.h"

// The destination as the user typed it, before any backslash is added.
extern ShortText TypedDestination;

// Start-up, the licence when one is stored and the line has not accepted it,
// destination dialogue, extraction and ending, then the setup command after
// a complete install; never returns.
[[noreturn]] void RunInstaller(const CommandLine& line);
// Start-up phase: services, screen model, seed, title read.
void StartUpAndReadTitle();
// Opens InstallerFile and reads the title block into block, the seal checked
// against the whole payload, then the settings into PayloadSettings; leaves
// the file at the first record. A damaged installer is refused with one line
// on standard error, before anything is drawn or written.
void OpenInstallerFile(uint8_t (&block)[TitleBlockSize]);
