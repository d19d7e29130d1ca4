// The Windows side of the one write loop, for the other Windows files: the
// files' handles are not C runtime descriptors.
#pragma once

#include <cstddef>

// Writes count bytes to the Windows handle, resuming after partial writes.
// Gives the bytes written: count, or fewer after an error, whose Windows
// error number goes to *error (a write that takes nothing counts as a full
// disk).
size_t WriteAllToHandle(void* handle, const void* bytes, size_t count, unsigned long* error);
// The errors of a full disk or an exceeded quota.
bool IsDiskFullError(unsigned long error);
