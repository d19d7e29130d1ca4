// The two places one run works between: the installer's own executable, read
// from start-up to the end of the extraction, and the destination directory
// the files go below.
#pragma once

#include <cstdint>

#include "payload/settings.h"
#include "platform/files.h"
#include "text/short_text.h"

// Open from start-up until ExtractAll closes it.
extern DosFile InstallerFile;
// The destination as the extraction uses it: ends in a backslash.
extern ShortText DestinationPath;
// The version of the installer's seal, 0 when it has none: under a version 1
// seal an extended record is not what the seal says (record_verdict.h).
extern uint8_t InstallerSealVersion;
// The settings record's contents, read at start-up; present is false for a
// payload without one.
extern InstallerSettings PayloadSettings;
// Where the records start: payload bytes before the first one, the title
// block and the settings record.
extern uint64_t PayloadRecordsAt;
