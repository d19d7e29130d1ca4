#include "extract/run_files.h"

DosFile InstallerFile;
ShortText DestinationPath;
