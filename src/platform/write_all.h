// The one loop that writes a whole buffer to a host descriptor: the
// presenter's frames, the stop message, extracted files, the packer's
// installer.
#pragma once

#include <cstddef>

// Writes count bytes from bytes to fd, resuming after partial writes and
// signals and waiting while a non-blocking descriptor is full. Gives the
// bytes written: count, or fewer after an error, which errno then names (a
// write that takes nothing counts as ENOSPC).
size_t WriteAll(int fd, const void* bytes, size_t count);
