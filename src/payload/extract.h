#pragma once

// Extracts every record from InstallerFile (open, just after the title block)
// below DestinationPath, one status line per file in the console window, and
// closes InstallerFile.
void ExtractAll();
