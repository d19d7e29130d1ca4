#pragma once

#include "flow/command_line.h"

// Dialogue, decision, extraction and ending after the title read; the setup
// command after a complete install.
[[noreturn]] void RunDestinationDialogue(const CommandLine& line);
// The ending when the user gives up: "Install aborted".
[[noreturn]] void EndAborted();
// Creates every missing directory of DestinationPath from the top, using it
// up; ends the run through FinishAndExit when one cannot be created.
void CreateDestination();
