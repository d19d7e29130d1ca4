/*
 * Storage for one run's shared state, with its values before start-up.
 */
#include "extract/run_files.h"

DosFile InstallerFile;
ShortText DestinationPath;
uint8_t InstallerSealVersion = 0;
InstallerSettings PayloadSettings;
uint64_t PayloadRecordsAt = 0;
