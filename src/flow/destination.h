#pragma once

// Dialogue, decision, extraction and ending after the title read.
[[noreturn]] void RunDestinationDialogue();
// Creates every missing directory of DestinationPath from the top, using it
// up; ends the run through FinishAndExit when one cannot be created.
void CreateDestination();
