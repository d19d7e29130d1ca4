// The free space of a drive through int 21h 36h. Its counts are 16 bits, so
// DOS reports at most about 2 GiB of a large drive: more than an installer
// needs.
#include "platform/bios-dos.h"
#include "platform/free_space.h"

namespace {

constexpr uint16_t NoSuchDrive = 0xFFFF;

// A drive's root or its working directory ("C:\", "C:", "\", "." or none),
// which is there whenever the drive is.
bool NamesDriveOnly(const char* rest) {
  if (rest[0] == '\0') return true;
  return (IsHostSeparator(rest[0]) || rest[0] == '.') && rest[1] == '\0';
}

}  // namespace

bool QueryFreeSpace(const char* path, bool, FreeSpace* space) {
  const bool driveNamed = path[0] != '\0' && path[1] == ':';
  const char* rest = driveNamed ? path + 2 : path;
  uint16_t attributes = 0;
  if (!NamesDriveOnly(rest) && CallDosOnPath(0x7143, 0x4300, path, &attributes) != 0) return false;
  DosRegisters r;
  r.ax = 0x3600;
  // 0 for the default drive, 1 for A: and on.
  r.dx = driveNamed ? static_cast<uint16_t>((path[0] | 0x20) - 'a' + 1) : 0;
  CallDos(r);
  if (r.ax == NoSuchDrive) return false;
  const uint32_t cluster = static_cast<uint32_t>(r.ax) * r.cx;
  space->bytes = static_cast<uint64_t>(cluster) * r.bx;
  space->blockSize = cluster;
  return true;
}

bool IsHostSeparator(char c) {
  return c == '\\' || c == '/';
}
