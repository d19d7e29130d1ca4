// Record-based files on DOS handles (int 21h). DOS's error numbers are the
// I/O result codes themselves. Long names go through the long-file-name
// calls (71xxh) where the system has them, otherwise through the classic
// ones, which take 8.3 names.
#include <cstdint>
#include <cstring>

#include "platform/bios-dos.h"
#include "platform/files.h"
#include "platform/read_end.h"
#include "platform/write_all.h"
#include "text/text_helpers.h"

namespace {

constexpr uint16_t IoCriticalErrorBase = 150;
constexpr uint16_t DosInvalidHandle = 6;
constexpr uint16_t DosFileExists = 0x50;
// A long-file-name call on a system without them gives back AX = 7100h.
constexpr uint16_t NoLongNames = 0x7100;
// DOS's longest path with long names, and the NUL.
constexpr int DosPathMax = 260;

uint16_t lastHostError = 0;

uint16_t IoResultOfDosError(uint16_t error) {
  if (error == DosFailedOnCriticalError) return IoCriticalErrorBase + CriticalErrorNumber();
  if (error == DosInvalidHandle) return IoFileNotOpen;
  if (error == DosFileExists) return IoAccessDenied;
  if (error >= 1 && error <= 18) return error;
  return IoGeneralFailure;
}

void Fail(uint16_t error) {
  lastHostError = error;
  SetIoResult(IoResultOfDosError(error));
}

bool CheckOpen(const DosFile& file) {
  if (file.handle != -1) return true;
  Fail(DosInvalidHandle);
  return false;
}

uint16_t RecordSize(const DosFile& file) {
  return file.recordSize == 0 ? 1 : file.recordSize;
}

// The path as DOS takes it, NUL-terminated; false with code 3 when it holds
// a NUL, which would end it early and name another file.
bool DosPath(const ShortText& path, char (&out)[DosPathMax]) {
  if (std::memchr(path.chars, 0, path.length) != nullptr) {
    lastHostError = 3;
    SetIoResult(IoPathNotFound);
    return false;
  }
  std::memcpy(out, path.chars, path.length);
  out[path.length] = '\0';
  return true;
}

uint16_t Near(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// A call taking a path in DS:DX, first as the long-file-name call `longAx`,
// then, where the system has none, as the classic `shortAx`.
bool CallOnPath(DosRegisters& r, uint16_t longAx, uint16_t shortAx, const char* path) {
  const DosRegisters given = r;
  r.ax = longAx;
  r.dx = Near(path);
  CallDos(r);
  if (r.carry && r.ax == NoLongNames) {
    r = given;
    r.ax = shortAx;
    r.dx = Near(path);
    CallDos(r);
  }
  if (r.carry) Fail(r.ax);
  return !r.carry;
}

// Opens or creates with 716Ch (BX mode, CX attributes, DX action), else
// with the classic call.
int OpenPath(const char* path, uint16_t mode, uint16_t action, uint16_t shortAx) {
  DosRegisters r;
  r.ax = 0x716C;
  r.bx = mode;
  r.dx = action;
  r.si = Near(path);
  CallDos(r);
  if (r.carry && r.ax == NoLongNames) {
    r = DosRegisters{};
    r.ax = shortAx;
    r.dx = Near(path);
    CallDos(r);
  }
  if (r.carry) {
    Fail(r.ax);
    return -1;
  }
  return r.ax;
}

constexpr uint16_t ReadOnlyMode = 0x0000, WriteOnlyMode = 0x0001;
constexpr uint16_t OpenIfThere = 0x0001, CreateOrTruncate = 0x0012;
constexpr uint16_t DirectoryAttribute = 0x10;

bool Seek(const DosFile& file, uint8_t from, uint32_t distance, uint32_t* position) {
  DosRegisters r;
  r.ax = static_cast<uint16_t>(0x4200u | from);
  r.bx = static_cast<uint16_t>(file.handle);
  r.cx = static_cast<uint16_t>(distance >> 16);
  r.dx = static_cast<uint16_t>(distance);
  CallDos(r);
  if (r.carry) {
    Fail(r.ax);
    return false;
  }
  if (position != nullptr) *position = static_cast<uint32_t>(r.dx) << 16 | r.ax;
  return true;
}

bool HostSize(const DosFile& file, uint32_t* size) {
  uint32_t here = 0;
  return Seek(file, 1, 0, &here) && Seek(file, 2, 0, size) && Seek(file, 0, here, nullptr);
}

void CloseHandle(int handle) {
  DosRegisters r;
  r.ax = 0x3E00;
  r.bx = static_cast<uint16_t>(handle);
  CallDos(r);
  if (r.carry) Fail(r.ax);
}

void CloseIfOpen(DosFile& file) {
  if (file.handle != -1) CloseHandle(file.handle);
  file.handle = -1;
}

bool Attributes(const char* path, uint16_t* attributes) {
  DosRegisters r;
  r.bx = 0;  // 7143h: get
  if (!CallOnPath(r, 0x7143, 0x4300, path)) return false;
  *attributes = r.cx;
  return true;
}

void DeletePath(const char* path) {
  DosRegisters r;
  r.si = 0;  // 7141h: no wildcards
  CallOnPath(r, 0x7141, 0x4100, path);
}

// The file being written: DOS has no rename over a name, and an 8.3 name
// has no room for a temporary one, so it is written under its own name and
// removed if the run ends before it is whole.
struct StagedFile {
  char path[DosPathMax];
  int handle = -1;
};
StagedFile staged;

}  // namespace

namespace {

// Whether the system offers the long-file-name calls: asked once.
bool LongNamesOffered() {
  static int offered = -1;
  if (offered < 0) {
    DosRegisters r;
    r.ax = 0x7143;  // the attributes of the current drive's root
    r.dx = Near("\\");
    CallDos(r);
    offered = r.carry && r.ax == NoLongNames ? 0 : 1;
  }
  return offered == 1;
}

bool IsNameCharacter(uint8_t c) {
  return c > ' ' && std::strchr("\"*+,/:;<=>?[]|.\\", c) == nullptr;
}

// A base of 1 to 8 characters, then at most a dot and 1 to 3 more.
bool IsShortName(const uint8_t* name, int length) {
  int base = 0;
  while (base < length && IsNameCharacter(name[base])) ++base;
  if (base == 0 || base > 8) return false;
  if (base == length) return true;
  if (name[base] != '.') return false;
  const int extension = length - base - 1;
  if (extension < 1 || extension > 3) return false;
  for (int i = base + 1; i < length; ++i) {
    if (!IsNameCharacter(name[i])) return false;
  }
  return true;
}

}  // namespace

bool HostTakesName(const ShortText& name) {
  if (LongNamesOffered()) return true;
  int start = 0;
  for (int i = 0; i <= name.length; ++i) {
    if (i < name.length && !IsSeparator(name.chars[i])) continue;
    if (i > start && !IsShortName(name.chars + start, i - start)) return false;
    start = i + 1;
  }
  return true;
}

int LastHostError() {
  return lastHostError;
}

void OpenExisting(DosFile& file, const ShortText& path, uint16_t recordSize) {
  CloseIfOpen(file);
  file.recordSize = recordSize;
  char dosPath[DosPathMax];
  if (!DosPath(path, dosPath)) return;
  const int handle = OpenPath(dosPath, ReadOnlyMode, OpenIfThere, 0x3D00);
  if (handle < 0) return;
  file.handle = handle;
  file.readEnd = WholeFile;
}

void CreateEmptyFile(DosFile& file, const ShortText& path, uint16_t recordSize) {
  CloseIfOpen(file);
  file.recordSize = recordSize;
  char dosPath[DosPathMax];
  if (!DosPath(path, dosPath)) return;
  const int handle = OpenPath(dosPath, WriteOnlyMode, CreateOrTruncate, 0x3C00);
  if (handle >= 0) file.handle = handle;
}

// DOS files have no permission bits: the mode is not kept.
void CreateStagedFile(DosFile& file, const ShortText& path, uint16_t recordSize, uint16_t) {
  DiscardStagedFile(file);
  file.recordSize = recordSize;
  if (!DosPath(path, staged.path)) return;
  // A name ending in a separator or a drive, or one that stands as a
  // directory, is a directory: a file cannot take its place.
  bool directory = path.length == 0 || IsSeparator(path.chars[path.length - 1]) ||
                   path.chars[path.length - 1] == ':';
  uint16_t attributes = 0;
  if (!directory && Attributes(staged.path, &attributes)) {
    directory = (attributes & DirectoryAttribute) != 0;
  } else if (!directory) {
    TakeIoResult();  // nothing there yet, as expected
  }
  if (directory) {
    lastHostError = 5;
    SetIoResult(IoAccessDenied);
    return;
  }
  const int handle = OpenPath(staged.path, WriteOnlyMode, CreateOrTruncate, 0x3C00);
  if (handle < 0) return;
  staged.handle = handle;
  file.handle = handle;
}

void CommitStagedFile(DosFile& file) {
  if (!CheckOpen(file)) return;
  const bool ours = file.handle == staged.handle;
  CloseHandle(file.handle);
  file.handle = -1;
  if (ours) staged.handle = -1;
}

void DiscardStagedFile(DosFile& file) {
  const bool ours = file.handle != -1 && file.handle == staged.handle;
  CloseIfOpen(file);
  if (ours) {
    staged.handle = -1;
    DeletePath(staged.path);
  }
}

bool RemoveStagedFile(int) {
  if (staged.handle == -1) return true;
  CloseHandle(staged.handle);
  staged.handle = -1;
  DeletePath(staged.path);
  return true;
}

bool StagedFileReplaces(const DosFile&) {
  return true;
}

void TakeStagedSlot(int) {}

void SeekRecord(DosFile& file, int32_t record) {
  if (!CheckOpen(file)) return;
  Seek(file, 0, static_cast<uint32_t>(record) * RecordSize(file), nullptr);
}

void SkipRecords(DosFile& file, uint32_t count) {
  if (!CheckOpen(file)) return;
  Seek(file, 1, count * RecordSize(file), nullptr);
}

uint16_t ReadBlock(DosFile& file, void* buffer, uint16_t count) {
  if (!CheckOpen(file)) return 0;
  if (file.readEnd != WholeFile) {
    uint32_t position = 0;
    if (!Seek(file, 1, 0, &position)) return 0;
    count = RecordsBeforeReadEnd(file, position, count);
  }
  const uint32_t wanted = static_cast<uint32_t>(count) * RecordSize(file);
  auto* bytes = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < wanted) {
    const uint32_t piece = wanted - done < 0x8000 ? wanted - done : 0x8000;
    DosRegisters r;
    r.ax = 0x3F00;
    r.bx = static_cast<uint16_t>(file.handle);
    r.cx = static_cast<uint16_t>(piece);
    r.dx = Near(bytes + done);
    CallDos(r);
    if (r.carry) {
      Fail(r.ax);
      break;
    }
    done += r.ax;
    if (r.ax < piece) break;
  }
  return static_cast<uint16_t>(done / RecordSize(file));
}

uint16_t WriteBlock(DosFile& file, const void* buffer, uint16_t count) {
  if (!CheckOpen(file)) return 0;
  const uint32_t wanted = static_cast<uint32_t>(count) * RecordSize(file);
  const size_t done = WriteAll(file.handle, buffer, wanted);
  // A full disk is a short count for the caller to notice, with no code.
  if (done < wanted && LastWriteError != 0) Fail(LastWriteError);
  return static_cast<uint16_t>(done / RecordSize(file));
}

uint32_t WriteParts(DosFile& file, const WritePart* parts, int count) {
  return WriteEachPart(file, parts, count);
}

bool AtEndOfFile(DosFile& file) {
  if (!CheckOpen(file)) return true;
  uint32_t position = 0, size = 0;
  if (!Seek(file, 1, 0, &position) || !HostSize(file, &size)) return true;
  return position >= SizeBeforeReadEnd(file, size);
}

uint64_t FileSize(DosFile& file) {
  uint32_t size = 0;
  if (!CheckOpen(file) || !HostSize(file, &size)) return 0;
  return SizeBeforeReadEnd(file, size) / RecordSize(file);
}

void CloseFile(DosFile& file) {
  if (!CheckOpen(file)) return;
  CloseHandle(file.handle);
  file.handle = -1;
}

void CreateDir(const ShortText& path) {
  char dosPath[DosPathMax];
  if (!DosPath(path, dosPath)) return;
  DosRegisters r;
  CallOnPath(r, 0x7139, 0x3900, dosPath);
}

// DOS writes every file as it is sent, so nothing it makes is taken back.
void EraseFile(const ShortText&) {}

void RemoveDir(const ShortText&) {}

namespace {

// Whether the directory a missing name would stand in is there. A root
// ("C:\", "\", "C:" or nothing) always is.
bool ParentStands(char (&path)[DosPathMax]) {
  int end = static_cast<int>(std::strlen(path));
  while (end > 0 && !IsSeparator(static_cast<uint8_t>(path[end - 1])) && path[end - 1] != ':') {
    --end;
  }
  if (end > 0 && IsSeparator(static_cast<uint8_t>(path[end - 1]))) --end;
  if (end == 0 || path[end - 1] == ':' || IsSeparator(static_cast<uint8_t>(path[end - 1]))) {
    return true;
  }
  path[end] = '\0';
  uint16_t attributes = 0;
  const bool stands = Attributes(path, &attributes) && (attributes & DirectoryAttribute) != 0;
  TakeIoResult();
  return stands;
}

}  // namespace

// A missing name in a missing directory is code 3, as DOS gives it for an
// open; some systems give 2 for the attributes of either.
bool NameStands(const ShortText& path) {
  char dosPath[DosPathMax];
  uint16_t attributes = 0;
  if (!DosPath(path, dosPath)) return false;
  if (Attributes(dosPath, &attributes)) return true;
  if (lastHostError == IoFileNotFound) {
    const uint16_t error = lastHostError;
    TakeIoResult();
    if (ParentStands(dosPath)) {
      Fail(error);
    } else {
      Fail(IoPathNotFound);
    }
  }
  return false;
}

// Nothing of a killed run has a name of its own to find: its file was
// written under the final name.
uint32_t RemoveStaleStagedFiles(const ShortText&) {
  return 0;
}

// DOS has no permission bits.
void SetFileMode(DosFile& file, uint16_t) {
  CheckOpen(file);
}

void SetDirectoryMode(const ShortText&, uint16_t) {}

// DOS has no links: every link is skipped, and counted.
void CreateSymbolicLink(const ShortText&, const ShortText&) {
  lastHostError = 5;
  SetIoResult(IoAccessDenied);
}

namespace {

// The path DOS 3 and later put after the environment's strings: the
// strings, an empty one, a count of 1, then the path.
constexpr uint16_t EnvironmentAt = 0x2C;
char programPath[DosPathMax];

void ReadProgramPath() {
  const uint16_t environment = PeekFar16(ProgramSegment, EnvironmentAt);
  uint16_t at = 0;
  while (PeekFar(environment, at) != 0 || PeekFar(environment, at + 1) != 0) ++at;
  at += 4;  // the two NULs and the count
  int n = 0;
  while (n < DosPathMax - 1) {
    const uint8_t c = PeekFar(environment, at + n);
    if (c == 0) break;
    programPath[n++] = static_cast<char>(c);
  }
  programPath[n] = '\0';
}

}  // namespace

char* DosProgramName() {
  if (programPath[0] == '\0') ReadProgramPath();
  return programPath;
}

ShortText ProgramPath() {
  return TextOf(DosProgramName());
}
