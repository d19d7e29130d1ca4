// Directories named by host paths as a command line gives them, absolute or
// relative to the working directory: on Linux never read as DOS paths (no
// drive letters, a backslash is a character of the name), on Windows
// Windows's own paths in the C runtime's code page.
#pragma once

#include <cstddef>

// Creates the directory and every missing one above it, as mkdir -p does; a
// directory that is there already (or a link to one) is fine. 0, or the
// host's error number with *failedLength the length of the prefix of path
// that could not be made.
int MakeHostDirectories(const char* path, size_t* failedLength);
// Makes the directory the working directory, so that the paths below it are
// relative ones; 0, or the host's error number, also when it cannot be
// written to.
int EnterHostDirectory(const char* path);
// The host's words for an error number.
const char* HostErrorText(int error);
// The last component of a host path (the program's name from argv[0]); the
// whole path when it ends in a separator.
const char* HostPathTail(const char* path);
