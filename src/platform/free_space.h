// The room left on the file system a destination goes to, asked before
// anything is written.
#pragma once

#include <cstdint>

struct FreeSpace {
  uint64_t bytes = 0;      // free to this user
  uint32_t blockSize = 0;  // what a file's size is rounded up to
};

// The space on the file system of path, or when path is not there yet, of
// the nearest directory above it that is (the working directory's for a
// relative path). path is a host path of at most HostPathMax bytes: on
// Windows UTF-8 when fromDosPath (MapDosPath's), else in the code page the
// command line came in. False when none on the way can be asked.
bool FreeSpaceAt(const char* path, bool fromDosPath, FreeSpace* space);

// The host's part. The space on the file system of an existing path; false
// when it is not there or the host cannot tell.
bool QueryFreeSpace(const char* path, bool fromDosPath, FreeSpace* space);
// The host's separators between a path's components.
bool IsHostSeparator(char c);
