#include "platform/free_space.h"

#include <cstring>

#include "platform/dos_path.h"

namespace {

// path := the directory above it; false when there is none to go to. A
// trailing separator costs one more step, no more.
bool GoUp(char* path) {
  size_t cut = std::strlen(path);
  while (cut > 0 && !IsHostSeparator(path[cut - 1])) --cut;
  if (cut == 0) {
    if (std::strcmp(path, ".") == 0) return false;
    std::memcpy(path, ".", 2);
    return true;
  }
  // The root keeps its separator.
  if (cut == 1) {
    if (path[1] == '\0') return false;
    ++cut;
  }
  path[cut - 1] = '\0';
  return true;
}

}  // namespace

bool FreeSpaceAt(const char* path, bool fromDosPath, FreeSpace* space) {
  char at[HostPathMax];
  const size_t length = std::strlen(path);
  if (length == 0 || length >= sizeof at) return false;
  std::memcpy(at, path, length + 1);
  do {
    if (QueryFreeSpace(at, fromDosPath, space)) return true;
  } while (GoUp(at));
  return false;
}
