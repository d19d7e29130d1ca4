// Record-based files on Windows handles. Windows's error numbers are DOS's
// own for every error DOS had, so most codes pass through unchanged.
#include <windows.h>
// The system's name for CreateSymbolicLinkA or W would rename ours.
#undef CreateSymbolicLink

#include <cstring>
#include <cwchar>

#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/read_end.h"
#include "platform/write_all-win32.h"

namespace {

// DOS's critical errors (write-protected disk, drive not ready, ...) are
// Windows errors 19 to 31; the runtime reports them as 150 plus their number.
constexpr uint16_t IoCriticalErrorBase = 150;
// Longest path Windows takes in wide characters, and the longest module path.
constexpr int WidePathMax = HostPathMax;
constexpr int ModulePathMax = 32768;

thread_local DWORD lastHostError = 0;

// Windows keeps handles within 32 bits (64-bit Windows guarantees that they
// may be truncated and sign-extended, for 32-bit processes), so a DosFile's
// int holds one; INVALID_HANDLE_VALUE is -1, the mark of a closed file.
HANDLE HandleOf(const DosFile& file) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(file.handle));
}

int HandleValue(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

// The one place where Windows errors become DOS codes.
uint16_t IoResultOfWindowsError(DWORD error) {
  if (IsDiskFullError(error)) return IoDiskWriteError;
  switch (error) {
    case ERROR_INVALID_HANDLE:
      return IoFileNotOpen;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return IoAccessDenied;
    case ERROR_HANDLE_EOF:
      return IoDiskReadError;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DEV_NOT_EXIST:
      return IoPathNotFound;
    default:
      break;
  }
  if (error >= ERROR_INVALID_FUNCTION && error <= ERROR_NO_MORE_FILES) {
    return static_cast<uint16_t>(error);
  }
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE) {
    return static_cast<uint16_t>(IoCriticalErrorBase + (error - ERROR_WRITE_PROTECT));
  }
  return IoGeneralFailure;
}

void Fail(DWORD error) {
  lastHostError = error;
  SetIoResult(IoResultOfWindowsError(error));
}

void FailWithLastError() {
  Fail(GetLastError());
}

bool CheckOpen(const DosFile& file) {
  if (file.handle != -1) return true;
  Fail(ERROR_INVALID_HANDLE);
  return false;
}

// A DOS reset or rewrite of a file still open closes it first.
void CloseIfOpen(DosFile& file) {
  if (file.handle != -1) CloseHandle(HandleOf(file));
  file.handle = -1;
}

bool MapPath(const ShortText& path, wchar_t (&widePath)[WidePathMax]) {
  char hostPath[HostPathMax];
  uint16_t code = MapDosPath(path, hostPath);
  if (code != 0) {
    lastHostError = ERROR_INVALID_NAME;
    SetIoResult(code);
    return false;
  }
  if (MultiByteToWideChar(CP_UTF8, 0, hostPath, -1, widePath, WidePathMax) == 0) {
    FailWithLastError();
    return false;
  }
  return true;
}

uint16_t RecordSize(const DosFile& file) {
  return file.recordSize == 0 ? 1 : file.recordSize;
}

// The staged file being written, in plain arrays so that the console's
// handler thread can remove it; `stagedOpen` says whether `temporary` names
// a file of ours.
struct StagedFile {
  wchar_t temporary[WidePathMax];
  wchar_t final[WidePathMax];
  int handle = -1;
  uint32_t count = 0;  // makes each temporary name of the process new
};

StagedFile staged;
volatile LONG stagedOpen = 0;

// Tries of fresh names before a create gives up: only files of the same
// name from an earlier run of the same process number are in the way.
constexpr int StagedNameTries = 100;

// directory\.zerith-PID-N beside the final name; false when it is too long.
bool BuildTemporaryName(const wchar_t* finalPath, int directoryLength) {
  char suffix[StagedSuffixMax];
  const int n = FormatStagedSuffix(GetCurrentProcessId(), ++staged.count, suffix);
  if (directoryLength + n >= WidePathMax) return false;
  std::memcpy(staged.temporary, finalPath, directoryLength * sizeof(wchar_t));
  for (int i = 0; i < n; ++i) staged.temporary[directoryLength + i] = suffix[i];
  staged.temporary[directoryLength + n] = L'\0';
  return true;
}

// The new file under a fresh name; INVALID_HANDLE_VALUE with the last error
// set. It is created, never opened: a link, a device or anything else
// standing at the name makes the create fail, and a reparse point there is
// not followed.
HANDLE OpenTemporary(int directoryLength) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  SetLastError(ERROR_FILE_EXISTS);
  for (int i = 0;
       i < StagedNameTries && handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS;
       ++i) {
    if (!BuildTemporaryName(staged.final, directoryLength)) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      break;
    }
    // Shared for deletion, so that an ending may remove it while it is open.
    handle =
        CreateFileW(staged.temporary, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  }
  if (handle != INVALID_HANDLE_VALUE) InterlockedExchange(&stagedOpen, 1);
  return handle;
}

void RefuseDirectory() {
  lastHostError = ERROR_DIRECTORY;
  SetIoResult(IoAccessDenied);
}

// The length of the directory part of a mapped path, up to its last
// separator or its drive's colon.
int DirectoryLength(const wchar_t* path, int length) {
  while (length > 0 && path[length - 1] != L'\\' && path[length - 1] != L':') --length;
  return length;
}

// A directory, or a link to one, stands at the path.
bool IsDirectoryThere(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// ERROR_PRIVILEGE_NOT_HELD without it when the system does not know it.
constexpr DWORD LinkUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE

// A symbolic link under a fresh temporary name, as a staged file is made;
// false with the last error set.
bool MakeTemporaryLink(const wchar_t* finalPath, int directoryLength, const wchar_t* target,
                       DWORD kind) {
  bool made = false;
  SetLastError(ERROR_ALREADY_EXISTS);
  for (int i = 0; i < StagedNameTries && !made &&
                  (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS);
       ++i) {
    if (!BuildTemporaryName(finalPath, directoryLength)) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      break;
    }
    made = CreateSymbolicLinkW(staged.temporary, target, kind | LinkUnprivileged) != 0;
    // Systems before unprivileged links refuse the flag itself.
    if (!made && GetLastError() == ERROR_INVALID_PARAMETER) {
      made = CreateSymbolicLinkW(staged.temporary, target, kind) != 0;
    }
  }
  if (made) InterlockedExchange(&stagedOpen, 1);
  return made;
}

// The file's position and size in bytes, or false with the code pending.
bool Position(const DosFile& file, uint64_t* position) {
  LARGE_INTEGER zero{}, at;
  if (!SetFilePointerEx(HandleOf(file), zero, &at, FILE_CURRENT)) {
    FailWithLastError();
    return false;
  }
  *position = static_cast<uint64_t>(at.QuadPart);
  return true;
}

bool HostSize(const DosFile& file, uint64_t* size) {
  LARGE_INTEGER bytes;
  if (!GetFileSizeEx(HandleOf(file), &bytes)) {
    FailWithLastError();
    return false;
  }
  *size = static_cast<uint64_t>(bytes.QuadPart);
  return true;
}

}  // namespace

bool HostTakesName(const ShortText&) {
  return true;
}

int LastHostError() {
  return static_cast<int>(lastHostError);
}

void OpenExisting(DosFile& file, const ShortText& path, uint16_t recordSize) {
  CloseIfOpen(file);
  file.recordSize = recordSize;
  wchar_t widePath[WidePathMax];
  if (!MapPath(path, widePath)) return;
  // The installer only reads the files it opens, so read access serves; a
  // directory cannot be opened this way and gives access denied, as on DOS.
  HANDLE handle = CreateFileW(widePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailWithLastError();
  file.handle = HandleValue(handle);
  file.readEnd = WholeFile;
}

void CreateEmptyFile(DosFile& file, const ShortText& path, uint16_t recordSize) {
  CloseIfOpen(file);
  file.recordSize = recordSize;
  wchar_t widePath[WidePathMax];
  if (!MapPath(path, widePath)) return;
  HANDLE handle = CreateFileW(widePath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailWithLastError();
  file.handle = HandleValue(handle);
}

void CreateStagedFile(DosFile& file, const ShortText& path, uint16_t recordSize, uint16_t) {
  DiscardStagedFile(file);
  file.recordSize = recordSize;
  if (!MapPath(path, staged.final)) return;
  const int length = static_cast<int>(wcsnlen(staged.final, WidePathMax));
  const int directoryLength = DirectoryLength(staged.final, length);
  // A name ending in a separator or a drive, or one that stands as a
  // directory (or a link to one), is a directory: a file cannot take its
  // place.
  if (directoryLength == length || IsDirectoryThere(staged.final)) return RefuseDirectory();
  const HANDLE handle = OpenTemporary(directoryLength);
  if (handle == INVALID_HANDLE_VALUE) return FailWithLastError();
  staged.handle = HandleValue(handle);
  file.handle = staged.handle;
}

void CommitStagedFile(DosFile& file) {
  if (!CheckOpen(file)) return;
  const bool ours = stagedOpen != 0 && file.handle == staged.handle;
  const BOOL closed = CloseHandle(HandleOf(file));
  file.handle = -1;
  if (!ours) return;
  staged.handle = -1;
  // The rename replaces whatever name stands at the final path, a link
  // included, and never writes through it.
  if (!closed) {
    FailWithLastError();
  } else if (MoveFileExW(staged.temporary, staged.final, MOVEFILE_REPLACE_EXISTING)) {
    InterlockedExchange(&stagedOpen, 0);
    return;
  } else {
    FailWithLastError();
  }
  RemoveStagedFile();
}

void DiscardStagedFile(DosFile& file) {
  CloseIfOpen(file);
  staged.handle = -1;
  RemoveStagedFile();
}

// A file still open goes when its handle closes, at the process's end; a
// link to a directory is removed as a directory.
// Every staged file here has a temporary name, so there is nothing to wait
// for.
bool RemoveStagedFile(int) {
  if (InterlockedExchange(&stagedOpen, 0) == 0) return true;
  if (!DeleteFileW(staged.temporary)) RemoveDirectoryW(staged.temporary);
  return true;
}

// Every file is written under a temporary name and renamed over its own.
bool StagedFileReplaces(const DosFile&) {
  return true;
}

void TakeStagedSlot(int) {}

void SeekRecord(DosFile& file, int32_t record) {
  if (!CheckOpen(file)) return;
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(record) * RecordSize(file);
  if (!SetFilePointerEx(HandleOf(file), position, nullptr, FILE_BEGIN)) FailWithLastError();
}

void SkipRecords(DosFile& file, uint32_t count) {
  if (!CheckOpen(file)) return;
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(count) * RecordSize(file);
  if (!SetFilePointerEx(HandleOf(file), distance, nullptr, FILE_CURRENT)) FailWithLastError();
}

uint16_t ReadBlock(DosFile& file, void* buffer, uint16_t count) {
  if (!CheckOpen(file)) return 0;
  if (file.readEnd != WholeFile) {
    uint64_t position = 0;
    if (!Position(file, &position)) return 0;
    count = RecordsBeforeReadEnd(file, position, count);
  }
  const DWORD wanted = static_cast<DWORD>(count) * RecordSize(file);
  DWORD done = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (done < wanted) {
    DWORD n = 0;
    if (!ReadFile(HandleOf(file), bytes + done, wanted - done, &n, nullptr)) {
      FailWithLastError();
      break;
    }
    if (n == 0) break;
    done += n;
  }
  return static_cast<uint16_t>(done / RecordSize(file));
}

uint16_t WriteBlock(DosFile& file, const void* buffer, uint16_t count) {
  if (!CheckOpen(file)) return 0;
  const size_t wanted = static_cast<size_t>(count) * RecordSize(file);
  unsigned long error = 0;
  const size_t done = WriteAllToHandle(HandleOf(file), buffer, wanted, &error);
  if (done < wanted) {
    // A full disk is a short count for the caller to notice, as on DOS; no
    // code is pending.
    if (IsDiskFullError(error)) {
      lastHostError = error;
    } else {
      Fail(error);
    }
  }
  return static_cast<uint16_t>(done / RecordSize(file));
}

uint32_t WriteParts(DosFile& file, const WritePart* parts, int count) {
  return WriteEachPart(file, parts, count);
}

bool AtEndOfFile(DosFile& file) {
  if (!CheckOpen(file)) return true;
  uint64_t position = 0, size = 0;
  if (!Position(file, &position) || !HostSize(file, &size)) return true;
  return position >= SizeBeforeReadEnd(file, size);
}

uint64_t FileSize(DosFile& file) {
  uint64_t size = 0;
  if (!CheckOpen(file) || !HostSize(file, &size)) return 0;
  return SizeBeforeReadEnd(file, size) / RecordSize(file);
}

void CloseFile(DosFile& file) {
  if (!CheckOpen(file)) return;
  const BOOL closed = CloseHandle(HandleOf(file));
  file.handle = -1;
  if (!closed) FailWithLastError();
}

void CreateDir(const ShortText& path) {
  wchar_t widePath[WidePathMax];
  if (!MapPath(path, widePath)) return;
  if (!CreateDirectoryW(widePath, nullptr)) FailWithLastError();
}

void EraseFile(const ShortText& path) {
  wchar_t widePath[WidePathMax];
  if (!MapPath(path, widePath)) return;
  if (!DeleteFileW(widePath)) FailWithLastError();
}

void RemoveDir(const ShortText& path) {
  wchar_t widePath[WidePathMax];
  if (!MapPath(path, widePath)) return;
  if (!RemoveDirectoryW(widePath)) FailWithLastError();
}

// The attributes of the name itself: nothing is opened, and a link or
// junction there is not followed. What they are refused for may still stand
// in the directory's listing: a file the system holds without sharing (a
// paging file), a FIFO under wine (ERROR_INVALID_PARAMETER). The name holds
// no wildcard, so the listing finds only that name.
bool NameStands(const ShortText& path) {
  wchar_t widePath[WidePathMax];
  if (!MapPath(path, widePath)) return false;
  if (GetFileAttributesW(widePath) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(widePath, &found);
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
      return true;
    }
  }
  Fail(error);
  return false;
}

namespace {

// A process that may still write its staged file: one that runs, or one
// this process may not look at. A handle others hold keeps an ended
// process's object, so its exit code tells.
bool ProcessRuns(DWORD process) {
  if (process == GetCurrentProcessId()) return true;
  const HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  if (handle == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool runs = !GetExitCodeProcess(handle, &code) || code == STILL_ACTIVE;
  CloseHandle(handle);
  return runs;
}

// Only an ASCII name can be a staged one; false for any other.
bool NarrowName(const wchar_t* wide, char (&narrow)[MAX_PATH]) {
  int i = 0;
  for (; wide[i] != L'\0'; ++i) {
    if (wide[i] >= 128 || i + 1 == MAX_PATH) return false;
    narrow[i] = static_cast<char>(wide[i]);
  }
  narrow[i] = '\0';
  return true;
}

}  // namespace

// Files only: a directory or a reparse point (a link, a junction) of a
// staged name stays.
uint32_t RemoveStaleStagedFiles(const ShortText& path) {
  wchar_t pattern[WidePathMax];
  if (!MapPath(path, pattern)) return 0;
  int length = static_cast<int>(wcsnlen(pattern, WidePathMax));
  const bool separated = length == 0 || pattern[length - 1] == L'\\' || pattern[length - 1] == L':';
  if (length + 2 + static_cast<int>(sizeof StagedNamePrefix) >= WidePathMax) return 0;
  if (!separated) pattern[length++] = L'\\';
  const int nameStart = length;
  for (const char* p = StagedNamePrefix; *p != '\0'; ++p) pattern[length++] = *p;
  pattern[length++] = L'*';
  pattern[length] = L'\0';
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) Fail(error);
    return 0;
  }
  uint32_t removed = 0;
  do {
    char name[MAX_PATH];
    uint32_t process = 0;
    const DWORD notPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if ((found.dwFileAttributes & notPlain) != 0 || !NarrowName(found.cFileName, name) ||
        !ParseStagedName(name, &process) || ProcessRuns(process)) {
      continue;
    }
    const int nameLength = static_cast<int>(wcsnlen(found.cFileName, MAX_PATH));
    if (nameStart + nameLength >= WidePathMax) continue;
    std::memcpy(pattern + nameStart, found.cFileName, (nameLength + 1) * sizeof(wchar_t));
    if (DeleteFileW(pattern)) ++removed;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return removed;
}

// The module's path in UTF-8, which MapDosPath takes back unchanged. A path
// longer than a ShortText holds is given in its short (8.3) form when the
// volume has one.
ShortText ProgramPath() {
  static wchar_t widePath[ModulePathMax];
  static char utf8[ModulePathMax * 3];
  DWORD length = GetModuleFileNameW(nullptr, widePath, ModulePathMax);
  int bytes = WideCharToMultiByte(CP_UTF8, 0, widePath, static_cast<int>(length), utf8, sizeof utf8,
                                  nullptr, nullptr);
  if (bytes > ShortTextMax) {
    length = GetShortPathNameW(widePath, widePath, ModulePathMax);
    if (length > 0 && length < ModulePathMax) {
      bytes = WideCharToMultiByte(CP_UTF8, 0, widePath, static_cast<int>(length), utf8, sizeof utf8,
                                  nullptr, nullptr);
    }
  }
  return TextOfBytes(reinterpret_cast<const uint8_t*>(utf8), bytes);
}

// Windows has no permission bits of this kind, and its read-only attribute
// would make a later install over the same files fail: the modes are not
// applied.
void SetFileMode(DosFile& file, uint16_t) {
  CheckOpen(file);
}

void SetDirectoryMode(const ShortText&, uint16_t) {}

// The target keeps its backslashes. Windows tells links to directories from
// links to files: a target that is a directory when the link is made gets a
// directory link. Without the right to make links (an unprivileged user
// outside developer mode) the link fails with the system's error.
void CreateSymbolicLink(const ShortText& path, const ShortText& target) {
  wchar_t finalPath[WidePathMax];
  wchar_t linkTarget[WidePathMax];
  if (!MapPath(path, finalPath) || !MapPath(target, linkTarget)) return;
  if (IsDirectoryThere(finalPath)) return RefuseDirectory();
  const int directoryLength =
      DirectoryLength(finalPath, static_cast<int>(wcsnlen(finalPath, WidePathMax)));
  wchar_t resolved[WidePathMax];
  const int targetLength = static_cast<int>(wcsnlen(linkTarget, WidePathMax));
  DWORD kind = 0;
  if (directoryLength + targetLength < WidePathMax) {
    std::memcpy(resolved, finalPath, directoryLength * sizeof(wchar_t));
    std::memcpy(resolved + directoryLength, linkTarget, (targetLength + 1) * sizeof(wchar_t));
    if (IsDirectoryThere(resolved)) kind = SYMBOLIC_LINK_FLAG_DIRECTORY;
  }
  if (!MakeTemporaryLink(finalPath, directoryLength, linkTarget, kind)) return FailWithLastError();
  if (!MoveFileExW(staged.temporary, finalPath, MOVEFILE_REPLACE_EXISTING)) {
    FailWithLastError();
    RemoveStagedFile();
    return;
  }
  InterlockedExchange(&stagedOpen, 0);
}
