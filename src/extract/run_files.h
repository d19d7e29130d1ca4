// The two places one run works between: the installer's own executable, read
// from start-up to the end of the extraction, and the destination directory
// the files go below.
#pragma once

#include "platform/files.h"
#include "text/short_text.h"

// Open from start-up until ExtractAll closes it.
extern DosFile InstallerFile;
// The destination as the extraction uses it: ends in a backslash.
extern ShortText DestinationPath;
