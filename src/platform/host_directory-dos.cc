// The directories of --target on DOS, through int 21h; errors are DOS's
// numbers.
#include <cstdint>
#include <cstring>

#include "platform/bios-dos.h"
#include "platform/dos_path.h"
#include "platform/host_directory.h"

namespace {

constexpr int PathNotFound = 3, AccessDenied = 5, NameTooLong = 0x7F;

uint16_t Near(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

int CallDosOnPath(uint16_t longAx, uint16_t shortAx, const char* path, uint16_t* cx) {
  DosRegisters r;
  r.ax = longAx;
  r.dx = Near(path);
  CallDos(r);
  if (r.carry && r.ax == 0x7100) {
    r = DosRegisters{};
    r.ax = shortAx;
    r.dx = Near(path);
    CallDos(r);
  }
  if (cx != nullptr) *cx = r.cx;
  return r.carry ? r.ax : 0;
}

namespace {

bool IsDirectory(const char* path) {
  uint16_t attributes = 0;
  return CallDosOnPath(0x7143, 0x4300, path, &attributes) == 0 && (attributes & 0x10) != 0;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

int MakeHostDirectories(const char* path, size_t* failedLength) {
  const size_t length = strlen(path);
  *failedLength = length;
  if (length >= HostPathMax) return NameTooLong;
  char prefix[HostPathMax];
  memcpy(prefix, path, length + 1);
  // From the top: each prefix that ends a component (not a drive's root),
  // then the whole path.
  for (size_t i = 1; i <= length; ++i) {
    if (i < length &&
        !(IsSeparator(prefix[i]) && !IsSeparator(prefix[i - 1]) && prefix[i - 1] != ':'))
      continue;
    const char kept = prefix[i];
    prefix[i] = '\0';
    const int error = IsDirectory(prefix) ? 0 : CallDosOnPath(0x7139, 0x3900, prefix, nullptr);
    prefix[i] = kept;
    if (error != 0 && !IsDirectory(prefix)) {
      *failedLength = i;
      return error;
    }
  }
  return 0;
}

namespace {

// DOS keeps the current drive and directory after the program ends: those
// found at the start come back at the end (RestoreHostDirectory).
struct StartingDirectory {
  bool kept = false;
  uint8_t drive = 0;
  char path[4 + 64] = "\\";  // "\" and the current directory of the drive
};
StartingDirectory starting;

void KeepStartingDirectory() {
  if (starting.kept) return;
  DosRegisters r;
  r.ax = 0x1900;
  CallDos(r);
  starting.drive = static_cast<uint8_t>(r.ax);
  r = DosRegisters{};
  r.ax = 0x4700;
  r.dx = 0;  // the current drive
  r.si = Near(starting.path + 1);
  CallDos(r);
  if (r.carry) starting.path[1] = '\0';
  starting.kept = true;
}

void SelectDrive(uint8_t drive) {
  DosRegisters r;
  r.ax = 0x0E00;
  r.dx = drive;
  CallDos(r);
}

}  // namespace

void RestoreHostDirectory() {
  if (!starting.kept) return;
  SelectDrive(starting.drive);
  CallDosOnPath(0x713B, 0x3B00, starting.path, nullptr);
}

// The drive too, when the path names one.
int EnterHostDirectory(const char* path) {
  KeepStartingDirectory();
  if (path[0] != '\0' && path[1] == ':') {
    SelectDrive(static_cast<uint8_t>((path[0] | 0x20) - 'a'));
  }
  return CallDosOnPath(0x713B, 0x3B00, path, nullptr);
}

const char* HostErrorText(int error) {
  switch (error) {
    case 2:
      return "File not found";
    case PathNotFound:
      return "Path not found";
    case AccessDenied:
      return "Access denied";
    case 11:
      return "Invalid format";
    case 15:
      return "Invalid drive";
    case NameTooLong:
      return "File name too long";
    case DosTailTooLong:
      return "Arguments too long for a command line";
    default:
      return "DOS error";
  }
}

const char* HostPathTail(const char* path) {
  const char* tail = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if ((IsSeparator(*p) || *p == ':') && p[1] != '\0') tail = p + 1;
  }
  return tail;
}
