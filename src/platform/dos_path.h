// DOS paths on the host; backslash and slash separate. On Linux drive C: is
// the root and the current drive, its current directory the working
// directory (dos_path-posix.cc); on Windows the paths are Windows's own
// (dos_path-win32.cc); on DOS they are
// DOS's (dos_path-dos.cc).
#pragma once

#include <cstdint>

#include "platform/host_limits.h"
#include "text/short_text.h"

// Writes the host path for a DOS path into out (NUL-terminated; UTF-8 on
// Windows). Returns 0, or the I/O result code 3 for a path the host must not
// be given (on Linux a drive other than C:).
uint16_t MapDosPath(const ShortText& path, char (&out)[HostPathMax]);

// For the installer's help, whole lines: how a path typed at the screens
// reads on this host, and what --target DIR takes.
extern const char TypedPathHelp[];
extern const char TargetPathHelp[];
