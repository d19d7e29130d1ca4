// Record-based files on POSIX descriptors, with DOS I/O result codes.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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

void SeekRecord(DosFile& file, int32_t record) {
  if (!CheckOpen(file)) return;
  off_t position = static_cast<off_t>(record) * RecordSize(file);
  if (lseek(file.handle, position, SEEK_SET) < 0) FailWithErrno(nullptr);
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

// Tries of fresh names for a link: only names left by an earlier run of the
// same process number are in the way.
constexpr int LinkNameTries = 100;

// Makes the link under directory/.zerith-link-PID-N, N counting from `next`.
// The temporary name in *temporary; false with errno set.
bool LinkBeside(const char* target, const char* hostPath, char (&temporary)[HostPathMax]) {
  static unsigned next = 0;
  int directory = static_cast<int>(strnlen(hostPath, HostPathMax));
  while (directory > 0 && hostPath[directory - 1] != '/') --directory;
  for (int i = 0; i < LinkNameTries; ++i) {
    const int n = std::snprintf(temporary, sizeof temporary, "%.*s.zerith-link-%ld-%u", directory,
                                hostPath, static_cast<long>(getpid()), ++next);
    if (n < 0 || n >= HostPathMax) {
      errno = ENAMETOOLONG;
      return false;
    }
    if (symlink(target, temporary) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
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
  if (lstat(hostPath, &st) == 0 && S_ISDIR(st.st_mode)) {
    lastHostError = EISDIR;
    SetIoResult(IoAccessDenied);
    return;
  }
  char temporary[HostPathMax];
  if (!LinkBeside(hostTarget, hostPath, temporary)) return FailWithErrno(hostPath);
  if (rename(temporary, hostPath) != 0) {
    FailWithErrno(hostPath);
    unlink(temporary);
  }
}
