// Staged files that installers killed before their commit (SIGKILL, or on
// Windows a process ended from outside) left behind, removed from the
// directories a run writes.
#pragma once

#include "text/short_text.h"

// Called when the extraction first comes to a directory (a DOS path at or
// below DestinationPath): one it has just made is empty, one that stood
// there is cleared of stale staged files, and the first call clears the
// destination too, which every directory the run makes is written into. On
// --target's lines each directory that had some is named with their number.
void ClearLeftoversOnEntry(const ShortText& directory, bool madeNow, bool firstEntry);
