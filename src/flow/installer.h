// One run of the installer and the values it owns.
#pragma once

#include <cstdint>

#include "flow/command_line.h"
#include "payload/format.h"
#include "payload/payload_walk.h"
#include "text/short_text.h"

// The destination as the user typed it, before any backslash is added.
extern ShortText TypedDestination;
// --nodiskspace: the screens install without asking for the free space.
extern bool SpaceCheckSkipped;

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
// *seal, when given, gets what the check found. With totals, the records are
// counted in the same reading.
void OpenInstallerFile(uint8_t (&block)[TitleBlockSize], SealCheck* seal = nullptr,
                       PayloadTotals* totals = nullptr);
// A payload whose count does not hold together (TotalsHoldTogether) is
// refused with one line, before anything is written.
void RefuseMalformedPayload(const PayloadTotals& totals);
// What the screens' run counted at start-up, for the space check.
extern PayloadTotals InstallerTotals;
// An installer marked for root (PayloadSettings.needRoot) is refused with one
// line when it runs without, before anything is drawn or written.
void RefuseUnlessPrivileged();
