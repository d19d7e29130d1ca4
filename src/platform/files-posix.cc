// Record-based files on POSIX descriptors, with DOS I/O result codes.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstring>

#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/read_end.h"
#include "platform/write_all.h"

namespace {

// DOS critical error "drive not ready".
constexpr uint16_t IoDriveNotReady = 152;

thread_local int lastHostError = 0;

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

// The read buffer of one file: the installer reads its payload in pieces of
// 61 and 2 bytes between the chunks, each a system call of its own
// otherwise. `handle` is the file's descriptor (-1 when no file has it); the
// descriptor's own position is always at `start + end`, the file's position
// at `start + next`.
struct ReadAhead {
  int handle = -1;
  off_t start = 0;  // file position of bytes[0]
  uint32_t next = 0;
  uint32_t end = 0;  // bytes[end] on are not read yet
  uint8_t bytes[ReadAheadSize];
};

ReadAhead readAhead;

bool ReadsAhead(const DosFile& file) {
  return file.handle >= 0 && file.handle == readAhead.handle;
}

// Every close of a descriptor comes through here, so the buffer never
// serves another file that gets the same descriptor number.
int CloseHandle(DosFile& file) {
  if (ReadsAhead(file)) readAhead.handle = -1;
  const int result = close(file.handle);
  file.handle = -1;
  return result;
}

// Every descriptor is close-on-exec. openat, since musl's open follows an
// O_CLOEXEC open with an fcntl that kernels since 2.6.23 do not need.
int OpenHost(const char* hostPath, int flags, mode_t mode = 0) {
  return openat(AT_FDCWD, hostPath, flags | O_CLOEXEC, mode);
}

// A DOS reset or rewrite of a file still open closes it first.
void CloseIfOpen(DosFile& file) {
  if (file.handle >= 0) CloseHandle(file);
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
// can remove it; `stagedOpen` says whether `temporary` names a file of ours.
// Where nothing stands at the final name, the file is made there at once
// (`freshState`): one create, no link or rename, and a stop removes it.
// Where something does, and the file system makes files without a name, the
// staged file is one (`anonymous`): nothing of it stays behind if the run
// ends before its commit gives it its name.
struct StagedFile {
  char temporary[HostPathMax];
  char final[HostPathMax];
  int directoryLength = 0;  // of `final`, up to and with its last slash
  int handle = -1;
  mode_t mode = 0666;  // given at its create, less the umask
  bool anonymous = false;
  uint32_t count = 0;  // makes each temporary name of the process new
};

StagedFile staged;
volatile sig_atomic_t stagedOpen = 0;

// A fresh file's state. While its create runs, whether the final name is
// ours yet is not known: a signal that wants it removed waits
// (`deferredSignal`) and is raised again as soon as the create returns.
enum FreshState : sig_atomic_t { NoFreshFile, CreatingFresh, FreshFile };
volatile sig_atomic_t freshState = NoFreshFile;
volatile sig_atomic_t deferredSignal = 0;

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

// Gives the unnamed file `handle` the name `to`; EEXIST when something
// stands there. Linking a descriptor needs a privilege on older kernels;
// its entry under /proc serves there.
int LinkAnonymous(int handle, const char* to) {
  if (linkat(handle, "", AT_FDCWD, to, AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT) return -1;
  char self[32] = "/proc/self/fd/";
  const int n = static_cast<int>(strlen(self));
  self[n + AppendDecimal(self + n, static_cast<unsigned long>(handle))] = '\0';
  return linkat(AT_FDCWD, self, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

// A fresh temporary name beside the final one, taken by a new file (linking
// < 0: its descriptor comes back) or by the unnamed file `linking` (0 comes
// back); -1 with errno set. The name counts as ours from just before it is
// taken, so a signal handler that comes in between still removes it; one
// that comes before removes a name not there yet, or a leftover of an
// earlier process of the same number. (Holding the signals instead would
// cost two system calls for every file.) The fences keep the compiler from
// moving the name's bytes past the flag.
int TakeTemporaryName(int linking) {
  int result = -1;
  errno = EEXIST;
  for (int i = 0; i < StagedNameTries && result < 0 && errno == EEXIST; ++i) {
    if (!BuildTemporaryName(staged.final, staged.directoryLength)) {
      errno = ENAMETOOLONG;
      break;
    }
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    stagedOpen = 1;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    result = linking < 0
                 ? OpenHost(staged.temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, staged.mode)
                 : LinkAnonymous(linking, staged.temporary);
    if (result < 0) stagedOpen = 0;
  }
  return result;
}

// A file without a name in the final path's directory; -1 where the file
// system (or the kernel) makes none, or the directory is not there.
int OpenAnonymous() {
  if (staged.directoryLength == 0) return OpenHost(".", O_WRONLY | O_TMPFILE, staged.mode);
  char directory[HostPathMax];
  std::memcpy(directory, staged.final, staged.directoryLength);
  directory[staged.directoryLength] = '\0';
  return OpenHost(directory, O_WRONLY | O_TMPFILE, staged.mode);
}

// The temporary takes the final name; a failure removes it. A write error
// that only close reports (a network file system) leaves the file
// incomplete: it does not take the final name.
void RenameTemporary(DosFile& file) {
  const int result = CloseHandle(file);
  if (result != 0 && errno != EINTR) {
    FailWithErrno(nullptr);
  } else if (rename(staged.temporary, staged.final) == 0) {
    stagedOpen = 0;
    return;
  } else {
    FailWithErrno(staged.final);
  }
  RemoveStagedFile();
}

// The unnamed file takes the final name by a link where nothing stands
// there (one directory entry made, none removed), else a temporary name
// beside it and the rename over what stands there.
void LinkAnonymousFile(DosFile& file) {
  if (LinkAnonymous(file.handle, staged.final) == 0) {
    const int result = CloseHandle(file);
    if (result != 0 && errno != EINTR) {
      FailWithErrno(nullptr);
      unlink(staged.final);
    }
    return;
  }
  if (errno == EEXIST && TakeTemporaryName(file.handle) == 0) return RenameTemporary(file);
  FailWithErrno(staged.final);
  CloseHandle(file);
}

// The file made at the final name, where nothing may stand: EEXIST when
// anything does, a dangling link too. The name is ours from the moment the
// create returns; a signal that comes while it runs waits for that.
int CreateFresh() {
  freshState = CreatingFresh;
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  const int fd = OpenHost(staged.final, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, staged.mode);
  const int error = errno;
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  freshState = fd >= 0 ? FreshFile : NoFreshFile;
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  const int deferred = deferredSignal;
  deferredSignal = 0;
  if (deferred != 0) raise(deferred);
  errno = error;
  return fd;
}

// Every byte is written: the file is whole from here on, so a signal during
// the close leaves it. A write error that only close reports removes it.
void CloseFresh(DosFile& file) {
  freshState = NoFreshFile;
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  const int result = CloseHandle(file);
  if (result != 0 && errno != EINTR) {
    FailWithErrno(nullptr);
    unlink(staged.final);
  }
}

// Reads until at least `least` bytes are in, at most `most`; fewer only at
// the end of the file or on an error, which is then pending.
size_t ReadAtLeast(int handle, uint8_t* bytes, size_t least, size_t most) {
  size_t done = 0;
  while (done < least) {
    const ssize_t n = read(handle, bytes + done, most - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      FailWithErrno(nullptr);
      break;
    }
  }
  return done;
}

// What is left in the buffer first; then the rest of a request as large as
// the buffer goes straight to the caller (a loop of such requests is read
// without a copy), a smaller one comes through the buffer, refilled.
size_t ReadAheadInto(uint8_t* bytes, size_t wanted) {
  ReadAhead& r = readAhead;
  size_t done = wanted < r.end - r.next ? wanted : r.end - r.next;
  std::memcpy(bytes, r.bytes + r.next, done);
  r.next += static_cast<uint32_t>(done);
  if (done == wanted) return done;
  r.start += r.end;
  r.next = r.end = 0;
  const size_t left = wanted - done;
  if (wanted >= ReadAheadSize) {
    const size_t got = ReadAtLeast(r.handle, bytes + done, left, left);
    r.start += static_cast<off_t>(got);
    return done + got;
  }
  r.end = static_cast<uint32_t>(ReadAtLeast(r.handle, r.bytes, left, ReadAheadSize));
  r.next = static_cast<uint32_t>(left < r.end ? left : r.end);
  std::memcpy(bytes + done, r.bytes, r.next);
  return done + r.next;
}

// Where the next read starts: the buffer's next byte, or the descriptor's
// position; -1 with errno set when that cannot be told.
off_t ReaderPosition(const DosFile& file) {
  if (ReadsAhead(file)) return readAhead.start + readAhead.next;
  return lseek(file.handle, 0, SEEK_CUR);
}

// The file's size in bytes, or false with the code pending.
bool HostSize(const DosFile& file, uint64_t* size) {
  struct stat st;
  if (fstat(file.handle, &st) != 0) {
    FailWithErrno(nullptr);
    return false;
  }
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

}  // namespace

bool HostTakesName(const ShortText&) {
  return true;
}

int LastHostError() {
  return lastHostError;
}

void OpenExisting(DosFile& file, const ShortText& path, uint16_t recordSize) {
  CloseIfOpen(file);
  file.recordSize = recordSize;
  char hostPath[HostPathMax];
  if (!MapPath(path, hostPath)) return;
  // The installer only reads the files it opens, so read-only serves.
  int fd = OpenHost(hostPath, O_RDONLY);
  if (fd < 0) return FailWithErrno(hostPath);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    lastHostError = EISDIR;
    SetIoResult(IoAccessDenied);
    return;
  }
  file.handle = fd;
  file.readEnd = WholeFile;
  if (recordSize == 1 && readAhead.handle < 0) {
    readAhead.handle = fd;
    readAhead.start = 0;
    readAhead.next = readAhead.end = 0;
  }
}

void CreateEmptyFile(DosFile& file, const ShortText& path, uint16_t recordSize) {
  CloseIfOpen(file);
  file.recordSize = recordSize;
  char hostPath[HostPathMax];
  if (!MapPath(path, hostPath)) return;
  int fd = OpenHost(hostPath, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return FailWithErrno(hostPath);
  file.handle = fd;
}

void CreateStagedFile(DosFile& file, const ShortText& path, uint16_t recordSize, uint16_t mode) {
  DiscardStagedFile(file);
  file.recordSize = recordSize;
  staged.mode = static_cast<mode_t>(mode & 0777);
  if (!MapPath(path, staged.final)) return;
  const int length = static_cast<int>(strnlen(staged.final, HostPathMax));
  int directoryLength = length;
  while (directoryLength > 0 && staged.final[directoryLength - 1] != '/') --directoryLength;
  staged.directoryLength = directoryLength;
  // A name ending in a separator, or one that stands as a directory, is a
  // directory: a file cannot take its place.
  if (directoryLength == length) return RefuseDirectory();
  staged.anonymous = false;
  int fd = CreateFresh();
  if (fd < 0 && errno != EEXIST) return FailWithErrno(staged.final);
  if (fd < 0) {
    // Something stands there: it is replaced only at the commit.
    struct stat st;
    if (lstat(staged.final, &st) == 0 && S_ISDIR(st.st_mode)) return RefuseDirectory();
    fd = OpenAnonymous();
    staged.anonymous = fd >= 0;
    // The named temporary gives the codes of a directory that is not there.
    if (fd < 0) fd = TakeTemporaryName(-1);
    if (fd < 0) return FailWithErrno(staged.temporary);
  }
  staged.handle = fd;
  file.handle = fd;
}

void CommitStagedFile(DosFile& file) {
  if (!CheckOpen(file)) return;
  const bool fresh = freshState == FreshFile;
  const bool ours = file.handle == staged.handle && (fresh || staged.anonymous || stagedOpen);
  if (!ours) {
    CloseHandle(file);
    return;
  }
  staged.handle = -1;
  if (fresh) return CloseFresh(file);
  if (staged.anonymous) return LinkAnonymousFile(file);
  RenameTemporary(file);
}

void DiscardStagedFile(DosFile& file) {
  CloseIfOpen(file);
  staged.handle = -1;
  RemoveStagedFile();
}

bool RemoveStagedFile(int signalNumber) {
  if (freshState == CreatingFresh) {
    if (signalNumber != 0) deferredSignal = signalNumber;
    return false;
  }
  if (freshState == FreshFile) {
    freshState = NoFreshFile;
    unlink(staged.final);
  }
  if (!stagedOpen) return true;
  stagedOpen = 0;
  unlink(staged.temporary);
  return true;
}

void SeekRecord(DosFile& file, int32_t record) {
  if (!CheckOpen(file)) return;
  const off_t position = static_cast<off_t>(record) * RecordSize(file);
  if (ReadsAhead(file) && position >= readAhead.start &&
      position <= readAhead.start + readAhead.end) {
    readAhead.next = static_cast<uint32_t>(position - readAhead.start);
    return;
  }
  if (lseek(file.handle, position, SEEK_SET) < 0) return FailWithErrno(nullptr);
  if (ReadsAhead(file)) {
    readAhead.start = position;
    readAhead.next = readAhead.end = 0;
  }
}

void SkipRecords(DosFile& file, uint32_t count) {
  if (!CheckOpen(file)) return;
  const off_t distance = static_cast<off_t>(count) * RecordSize(file);
  if (!ReadsAhead(file)) {
    if (lseek(file.handle, distance, SEEK_CUR) < 0) FailWithErrno(nullptr);
    return;
  }
  // The reader stands at the buffer's next byte, the descriptor at its end.
  const off_t position = readAhead.start + readAhead.next + distance;
  if (position <= readAhead.start + readAhead.end) {
    readAhead.next = static_cast<uint32_t>(position - readAhead.start);
    return;
  }
  if (lseek(file.handle, position, SEEK_SET) < 0) return FailWithErrno(nullptr);
  readAhead.start = position;
  readAhead.next = readAhead.end = 0;
}

uint16_t ReadBlock(DosFile& file, void* buffer, uint16_t count) {
  if (!CheckOpen(file)) return 0;
  if (file.readEnd != WholeFile) {
    const off_t position = ReaderPosition(file);
    if (position < 0) {
      FailWithErrno(nullptr);
      return 0;
    }
    count = RecordsBeforeReadEnd(file, static_cast<uint64_t>(position), count);
  }
  const size_t wanted = static_cast<size_t>(count) * RecordSize(file);
  auto* bytes = static_cast<uint8_t*>(buffer);
  const size_t done = ReadsAhead(file) ? ReadAheadInto(bytes, wanted)
                                       : ReadAtLeast(file.handle, bytes, wanted, wanted);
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

uint32_t WriteParts(DosFile& file, const WritePart* parts, int count) {
  if (!CheckOpen(file)) return 0;
  iovec pieces[WritePartsMax] = {};
  uint32_t wanted = 0;
  for (int i = 0; i < count; ++i) {
    pieces[i] = iovec{const_cast<void*>(parts[i].bytes), parts[i].count};
    wanted += parts[i].count;
  }
  const ssize_t n = writev(file.handle, pieces, count);
  if (n == static_cast<ssize_t>(wanted)) return wanted;
  // The rest part by part through WriteBlock, which tells a full disk from
  // an error.
  uint32_t done = n > 0 ? static_cast<uint32_t>(n) : 0;
  uint32_t skip = done;
  for (int i = 0; i < count; ++i) {
    if (skip >= parts[i].count) {
      skip -= parts[i].count;
      continue;
    }
    const auto left = static_cast<uint16_t>(parts[i].count - skip);
    const uint16_t put = WriteBlock(file, static_cast<const uint8_t*>(parts[i].bytes) + skip, left);
    done += put;
    if (put != left) break;
    skip = 0;
  }
  return done;
}

bool AtEndOfFile(DosFile& file) {
  if (!CheckOpen(file)) return true;
  const off_t position = ReaderPosition(file);
  if (position < 0) {
    FailWithErrno(nullptr);
    return true;
  }
  // Bytes still in the buffer were in the file when it was read.
  if (ReadsAhead(file) && readAhead.next < readAhead.end) {
    return static_cast<uint64_t>(position) >= file.readEnd;
  }
  uint64_t size = 0;
  if (!HostSize(file, &size)) return true;
  return static_cast<uint64_t>(position) >= SizeBeforeReadEnd(file, size);
}

uint64_t FileSize(DosFile& file) {
  uint64_t size = 0;
  if (!CheckOpen(file) || !HostSize(file, &size)) return 0;
  return SizeBeforeReadEnd(file, size) / RecordSize(file);
}

void CloseFile(DosFile& file) {
  if (!CheckOpen(file)) return;
  const int result = CloseHandle(file);
  // Linux has closed the descriptor even when close reports an error.
  if (result != 0 && errno != EINTR) FailWithErrno(nullptr);
}

void CreateDir(const ShortText& path) {
  char hostPath[HostPathMax];
  if (!MapPath(path, hostPath)) return;
  if (mkdir(hostPath, 0777) != 0) FailWithErrno(hostPath);
}

bool NameStands(const ShortText& path) {
  char hostPath[HostPathMax];
  if (!MapPath(path, hostPath)) return false;
  struct stat st;
  if (lstat(hostPath, &st) == 0) return true;
  FailWithErrno(hostPath);
  return false;
}

namespace {

// A record of the kernel's directory listing (getdents64). The C library's
// readdir would take its buffer from the heap, which the stub does not have.
struct ListedEntry {
  uint64_t inode;
  int64_t next;
  uint16_t length;  // of the whole record, padded
  uint8_t type;     // DT_REG, DT_LNK, ... or DT_UNKNOWN
  char name[1];     // NUL-terminated, in the rest of the record
};

constexpr size_t ListingBufferSize = 4096;

// A process that may still write its staged file: running, or one this
// process may not signal (another user's). A number no process can have
// (0, past INT_MAX) is nobody's staged name on this host.
bool ProcessRuns(uint32_t process) {
  if (process == 0 || process > INT_MAX) return true;
  if (static_cast<pid_t>(process) == getpid()) return true;
  return kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH;
}

bool IsRegularEntry(int directory, const ListedEntry& entry) {
  if (entry.type != DT_UNKNOWN) return entry.type == DT_REG;
  struct stat st;
  return fstatat(directory, entry.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

uint32_t RemoveStaleStagedFiles(const ShortText& path) {
  char hostPath[HostPathMax];
  if (!MapPath(path, hostPath)) return 0;
  // O_DIRECTORY: a FIFO put in the directory's place fails instead of
  // holding the open.
  const int directory = OpenHost(hostPath, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
  if (directory < 0) {
    FailWithErrno(hostPath);
    return 0;
  }
  alignas(ListedEntry) char listing[ListingBufferSize];
  uint32_t removed = 0;
  for (;;) {
    const long n = syscall(SYS_getdents64, directory, listing, sizeof listing);
    if (n <= 0) {
      if (n < 0) FailWithErrno(nullptr);
      break;
    }
    for (long at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const ListedEntry*>(listing + at);
      at += entry->length;
      uint32_t process = 0;
      if (!ParseStagedName(entry->name, &process) || ProcessRuns(process) ||
          !IsRegularEntry(directory, *entry)) {
        continue;
      }
      if (unlinkat(directory, entry->name, 0) == 0) ++removed;
    }
  }
  close(directory);
  return removed;
}

// The kernel's link to the running executable: always openable, whatever
// bytes the real path holds and however long it is.
ShortText ProgramPath() {
  return TextOf("/proc/self/exe");
}

namespace {

// Read once, while no file is being made: umask can only be read by
// setting it.
int creationMask = -1;

mode_t CreationMask() {
  if (creationMask < 0) {
    creationMask = static_cast<int>(umask(0));
    umask(static_cast<mode_t>(creationMask));
  }
  return static_cast<mode_t>(creationMask);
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
  const int fd = OpenHost(hostPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return FailWithErrno(hostPath);
  // Another user's directory keeps its mode, also for root, who could
  // change it: the payload does not decide who may enter it.
  struct stat st;
  if (fstat(fd, &st) != 0) {
    FailWithErrno(nullptr);
  } else if (st.st_uid != geteuid()) {
    lastHostError = EPERM;
    SetIoResult(IoAccessDenied);
  } else if (fchmod(fd, StoredMode(mode)) != 0) {
    FailWithErrno(nullptr);
  }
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
    RemoveStagedFile();
    return;
  }
  stagedOpen = 0;
}
