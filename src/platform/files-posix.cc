// Record-based files on POSIX descriptors, with DOS I/O result codes.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/write_all.h"

namespace {

// DOS critical error "drive not ready".
constexpr uint16_t IoDriveNotReady = 152;

int lastHostError = 0;

bool IsDirectory(const char* hostPath) {
  struct stat st;
  return stat(hostPath, &st) == 0 && S_ISDIR(st.st_mode);
}

// A missing name is a missing file when its directory is there, else a
// missing directory, as the destination probe tells the two apart.
bool ParentDirectoryExists(const char* hostPath) {
  char parent[HostPathMax];
  int n = static_cast<int>(strnlen(hostPath, HostPathMax - 1));
  std::memcpy(parent, hostPath, n);
  while (n > 1 && parent[n - 1] == '/') --n;
  while (n > 0 && parent[n - 1] != '/') --n;
  if (n == 0) return IsDirectory(".");
  while (n > 1 && parent[n - 1] == '/') --n;
  parent[n] = '\0';
  return IsDirectory(parent);
}

// The one place where host errors become DOS codes.
uint16_t IoResultOfErrno(int error, const char* hostPath) {
  switch (error) {
    case ENOENT:
      return hostPath != nullptr && ParentDirectoryExists(hostPath) ? IoFileNotFound
                                                                    : IoPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return IoPathNotFound;
    case EMFILE:
    case ENFILE:
      return IoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case EBUSY:
      return IoAccessDenied;
    case EBADF:
      return IoFileNotOpen;
    case EROFS:
      return IoWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return IoDiskWriteError;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return IoDriveNotReady;
    default:
      return IoGeneralFailure;
  }
}

void FailWithErrno(const char* hostPath) {
  lastHostError = errno;
  SetIoResult(IoResultOfErrno(lastHostError, hostPath));
}

bool CheckOpen(const DosFile& file) {
  if (file.handle >= 0) return true;
  lastHostError = EBADF;
  SetIoResult(IoFileNotOpen);
  return false;
}

// A DOS reset or rewrite of a file still open closes it first.
void CloseIfOpen(DosFile& file) {
  if (file.handle >= 0) close(file.handle);
  file.handle = -1;
}

bool MapPath(const ShortText& path, char (&hostPath)[HostPathMax]) {
  uint16_t code = MapDosPath(path, hostPath);
  if (code == 0) return true;
  lastHostError = ENOENT;
  SetIoResult(code);
  return false;
}

uint16_t RecordSize(const DosFile& file) {
  return file.recordSize == 0 ? 1 : file.recordSize;
}

// The staged file being written, in plain arrays so that a signal handler
// can remove it; `open` says whether `temporary` names a file of ours.
struct StagedFile {
  char temporary[HostPathMax];
  char final[HostPathMax];
  int handle = -1;
  uint32_t count = 0;  // makes each temporary name of the process new
};

StagedFile staged;
volatile sig_atomic_t stagedOpen = 0;

// Tries of fresh names before a create gives up: only files of the same
// name from an earlier run of the same process number are in the way.
constexpr int StagedNameTries = 100;

// directory/.zerith-PID-N beside the final name; false when it is too long.
bool BuildTemporaryName(const char* finalPath, int directoryLength) {
  char suffix[StagedSuffixMax];
  const int n = FormatStagedSuffix(static_cast<uint32_t>(getpid()), ++staged.count, suffix);
  if (directoryLength + n >= HostPathMax) return false;
  std::memcpy(staged.temporary, finalPath, directoryLength);
  std::memcpy(staged.temporary + directoryLength, suffix, n);
  staged.temporary[directoryLength + n] = '\0';
  return true;
}

void RefuseDirectory() {
  lastHostError = EISDIR;
  SetIoResult(IoAccessDenied);
}

// The new file under a fresh name; the descriptor, or -1 with errno set.
// Signals wait while the name and the file come into being together, so a
// handler finds either both or neither.
int OpenTemporary(const char* finalPath, int directoryLength) {
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  int fd = -1;
  errno = EEXIST;
  for (int i = 0; i < StagedNameTries && fd < 0 && errno == EEXIST; ++i) {
    if (!BuildTemporaryName(finalPath, directoryLength)) {
      errno = ENAMETOOLONG;
      break;
    }
    fd = open(staged.temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  const int error = errno;
  if (fd >= 0) stagedOpen = 1;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return fd;
}

}  // namespace

int LastHostError() {
  return lastHostError;
}

void OpenExisting(DosFile& file, const ShortText& path, uint16_t recordSize) {
  CloseIfOpen(file);
  file.recordSize = recordSize;
  char hostPath[HostPathMax];
  if (!MapPath(path, hostPath)) return;
  // The installer only reads the files it opens, so read-only serves.
  int fd = open(hostPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FailWithErrno(hostPath);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    lastHostError = EISDIR;
    SetIoResult(IoAccessDenied);
    return;
  }
  file.handle = fd;
}

void CreateEmptyFile(DosFile& file, const ShortText& path, uint16_t recordSize) {
  CloseIfOpen(file);
  file.recordSize = recordSize;
  char hostPath[HostPathMax];
  if (!MapPath(path, hostPath)) return;
  int fd = open(hostPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return FailWithErrno(hostPath);
  file.handle = fd;
}

void CreateStagedFile(DosFile& file, const ShortText& path, uint16_t recordSize) {
  DiscardStagedFile(file);
  file.recordSize = recordSize;
  if (!MapPath(path, staged.final)) return;
  const int length = static_cast<int>(strnlen(staged.final, HostPathMax));
  int directoryLength = length;
  while (directoryLength > 0 && staged.final[directoryLength - 1] != '/') --directoryLength;
  // A name ending in a separator, or one that stands as a directory, is a
  // directory: a file cannot take its place.
  struct stat st;
  if (directoryLength == length || (lstat(staged.final, &st) == 0 && S_ISDIR(st.st_mode))) {
    return RefuseDirectory();
  }
  const int fd = OpenTemporary(staged.final, directoryLength);
  if (fd < 0) return FailWithErrno(staged.temporary);
  staged.handle = fd;
  file.handle = fd;
}

void CommitStagedFile(DosFile& file) {
  if (!CheckOpen(file)) return;
  const bool ours = stagedOpen && file.handle == staged.handle;
  const int result = close(file.handle);
  file.handle = -1;
  if (!ours) return;
  staged.handle = -1;
  // A write error that only close reports (a network file system) leaves
  // the file incomplete: it does not take the final name.
  if (result != 0 && errno != EINTR) {
    FailWithErrno(nullptr);
  } else if (rename(staged.temporary, staged.final) == 0) {
    stagedOpen = 0;
    return;
  } else {
    FailWithErrno(staged.final);
  }
  RemoveStagedTemporary();
}

void DiscardStagedFile(DosFile& file) {
  CloseIfOpen(file);
  staged.handle = -1;
  RemoveStagedTemporary();
}

void RemoveStagedTemporary() {
  if (!stagedOpen) return;
  stagedOpen = 0;
  unlink(staged.temporary);
}

void SeekRecord(DosFile& file, int32_t record) {
  if (!CheckOpen(file)) return;
  off_t position = static_cast<off_t>(record) * RecordSize(file);
  if (lseek(file.handle, position, SEEK_SET) < 0) FailWithErrno(nullptr);
}

void SkipRecords(DosFile& file, uint32_t count) {
  if (!CheckOpen(file)) return;
  const off_t distance = static_cast<off_t>(count) * RecordSize(file);
  if (lseek(file.handle, distance, SEEK_CUR) < 0) FailWithErrno(nullptr);
}

uint16_t ReadBlock(DosFile& file, void* buffer, uint16_t count) {
  if (!CheckOpen(file)) return 0;
  size_t wanted = static_cast<size_t>(count) * RecordSize(file);
  size_t done = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (done < wanted) {
    ssize_t n = read(file.handle, bytes + done, wanted - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      FailWithErrno(nullptr);
      break;
    }
  }
  return static_cast<uint16_t>(done / RecordSize(file));
}

uint16_t WriteBlock(DosFile& file, const void* buffer, uint16_t count) {
  if (!CheckOpen(file)) return 0;
  const size_t wanted = static_cast<size_t>(count) * RecordSize(file);
  const size_t done = WriteAll(file.handle, buffer, wanted);
  if (done < wanted) {
    if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) {
      // A full disk (or the file size limit) is a short count for the
      // caller to notice, as on DOS; no code is pending.
      lastHostError = errno;
    } else {
      FailWithErrno(nullptr);
    }
  }
  return static_cast<uint16_t>(done / RecordSize(file));
}

bool AtEndOfFile(DosFile& file) {
  if (!CheckOpen(file)) return true;
  struct stat st;
  off_t position = lseek(file.handle, 0, SEEK_CUR);
  if (position < 0 || fstat(file.handle, &st) != 0) {
    FailWithErrno(nullptr);
    return true;
  }
  return position >= st.st_size;
}

void CloseFile(DosFile& file) {
  if (!CheckOpen(file)) return;
  int result = close(file.handle);
  file.handle = -1;
  // Linux has closed the descriptor even when close reports an error.
  if (result != 0 && errno != EINTR) FailWithErrno(nullptr);
}

void CreateDir(const ShortText& path) {
  char hostPath[HostPathMax];
  if (!MapPath(path, hostPath)) return;
  if (mkdir(hostPath, 0777) != 0) FailWithErrno(hostPath);
}

// The kernel's link to the running executable: always openable, whatever
// bytes the real path holds and however long it is.
ShortText ProgramPath() {
  return TextOf("/proc/self/exe");
}

namespace {

mode_t CreationMask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

mode_t StoredMode(uint16_t mode) {
  return static_cast<mode_t>(mode & 0777) & ~CreationMask();
}

}  // namespace

void SetFileMode(DosFile& file, uint16_t mode) {
  if (!CheckOpen(file)) return;
  if (fchmod(file.handle, StoredMode(mode)) != 0) FailWithErrno(nullptr);
}

void SetDirectoryMode(const ShortText& path, uint16_t mode) {
  char hostPath[HostPathMax];
  if (!MapPath(path, hostPath)) return;
  const int fd = open(hostPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return FailWithErrno(hostPath);
  if (fchmod(fd, StoredMode(mode)) != 0) FailWithErrno(nullptr);
  close(fd);
}

void CreateSymbolicLink(const ShortText& path, const ShortText& target) {
  char hostPath[HostPathMax];
  if (!MapPath(path, hostPath)) return;
  char hostTarget[ShortTextMax + 1];
  for (int i = 0; i < target.length; ++i) {
    hostTarget[i] = target.chars[i] == '\\' ? '/' : static_cast<char>(target.chars[i]);
  }
  hostTarget[target.length] = '\0';
  struct stat st;
  if (lstat(hostPath, &st) == 0 && S_ISDIR(st.st_mode)) return RefuseDirectory();
  int directoryLength = static_cast<int>(strnlen(hostPath, HostPathMax));
  while (directoryLength > 0 && hostPath[directoryLength - 1] != '/') --directoryLength;
  // Made under a staged file's fresh name, so that the signal handlers and
  // every ending remove it if the rename does not come.
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  bool made = false;
  errno = EEXIST;
  for (int i = 0; i < StagedNameTries && !made && errno == EEXIST; ++i) {
    if (!BuildTemporaryName(hostPath, directoryLength)) {
      errno = ENAMETOOLONG;
      break;
    }
    made = symlink(hostTarget, staged.temporary) == 0;
  }
  const int error = errno;
  if (made) stagedOpen = 1;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  if (!made) return FailWithErrno(hostPath);
  if (rename(staged.temporary, hostPath) != 0) {
    FailWithErrno(hostPath);
    RemoveStagedTemporary();
    return;
  }
  stagedOpen = 0;
}
