/*
 * Asks statvfs about the path itself; a failure sends FreeSpaceAt one directory up.
 */
#include <sys/statvfs.h>

#include "platform/free_space.h"

bool QueryFreeSpace(const char* path, bool, FreeSpace* space) {
  struct statvfs status;
  if (statvfs(path, &status) != 0) return false;
  // f_bavail leaves out blocks reserved for root; it counts f_frsize units.
  space->bytes = static_cast<uint64_t>(status.f_bavail) * status.f_frsize;
  space->blockSize = static_cast<uint32_t>(status.f_frsize);
  return true;
}

bool IsHostSeparator(char c) {
  return c == '/';
}
