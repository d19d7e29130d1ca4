// DOS paths on the host: drive C: is the root and the current drive, its
// current directory the working directory; backslash and slash separate.
#pragma once

#include <cstdint>

#include "text/short_text.h"

// Longest host path we build (Linux's PATH_MAX).
constexpr int HostPathMax = 4096;

// Writes the host path for a DOS path into out (NUL-terminated). Returns 0, or
// the I/O result code 3 for a drive other than C:.
uint16_t MapDosPath(const ShortText& path, char (&out)[HostPathMax]);
