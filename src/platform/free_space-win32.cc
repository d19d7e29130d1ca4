/*
 * Widens the path, asks for the bytes free to the caller, then for the volume's cluster size; only
 * the first two steps can fail the query.
 */
#include <windows.h>

#include "platform/free_space.h"

namespace {

constexpr int WidePathMax = 32768;
// A cluster when the volume's cannot be asked.
constexpr uint32_t UsualCluster = 4096;

}  // namespace

bool QueryFreeSpace(const char* path, bool fromDosPath, FreeSpace* space) {
  // 64 KiB each, so kept off the stack; calls share them and must not overlap.
  static wchar_t wide[WidePathMax];
  static wchar_t root[WidePathMax];
  if (MultiByteToWideChar(fromDosPath ? CP_UTF8 : CP_ACP, 0, path, -1, wide, WidePathMax) == 0)
    return false;
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(wide, &available, nullptr, nullptr)) return false;
  space->bytes = available.QuadPart;
  space->blockSize = UsualCluster;
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  // GetDiskFreeSpaceW takes a volume's root, not any directory; 8 sectors of 512 bytes give 4096.
  if (GetVolumePathNameW(wide, root, WidePathMax) &&
      GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
    space->blockSize = sectorsPerCluster * bytesPerSector;
  return true;
}

bool IsHostSeparator(char c) {
  return c == '\\' || c == '/';
}
