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
#include "platform/writer_thread.h"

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

// The staged files being written, in plain arrays so that a signal handler
// can remove them: one per thread that makes them (the file writer's
// threads, the caller's slot 0 when it writes itself). `open` says whether
// `temporary` names a file of ours. Where nothing stands at the final name,
// the file is made there at once (`fresh`): one create, no link or rename,
// and a stop removes it. Where something does, and the file system makes
// files without a name, the staged file is one (`anonymous`): nothing of it
// stays behind if the run ends before its commit gives it its name.
struct StagedFile {
  char temporary[HostPathMax];
  char final[HostPathMax];
  int directoryLength = 0;  // of `final`, up to and with its last slash
  int handle = -1;
  mode_t mode = 0666;  // given at its create, less the umask
  bool anonymous = false;
  volatile sig_atomic_t open = 0;
  volatile sig_atomic_t fresh = 0;
  // While a name of ours is being made, or the names above change, the
  // slot is not to be read: a handler on this thread leaves its signal
  // here, raised again once the name is made; one on another thread waits
  // (`naming`, how deep the brackets are).
  uint32_t naming = 0;
  volatile sig_atomic_t deferredSignal = 0;
};

StagedFile slots[StagedSlotCount];
thread_local StagedFile* own = &slots[0];
// Set by a signal's RemoveStagedFile: no name is made from then on, so that
// none outlives the ending that removed the others.
uint32_t stopping = 0;
// Makes each temporary name of the process new, whichever thread takes it.
uint32_t temporaryCount = 0;

uint32_t LoadWord(const uint32_t& word) {
  return __atomic_load_n(&word, __ATOMIC_SEQ_CST);
}

void StoreWord(uint32_t& word, uint32_t value) {
  __atomic_store_n(&word, value, __ATOMIC_SEQ_CST);
}

void EndNaming() {
  const uint32_t depth = LoadWord(own->naming) - 1;
  StoreWord(own->naming, depth);
  if (depth != 0) return;
  if (LoadWord(stopping) != 0) WakeWaiters(&own->naming);
  const int deferred = own->deferredSignal;
  own->deferredSignal = 0;
  if (deferred != 0) raise(deferred);
}

// Around the making of every name of ours and every change of the slot's
// names; false when the run is ending, and nothing may be made.
bool BeginNaming() {
  StoreWord(own->naming, LoadWord(own->naming) + 1);
  if (LoadWord(stopping) == 0) return true;
  EndNaming();
  errno = EINTR;
  return false;
}

// Async-signal-safe.
void RemoveSlotFile(StagedFile& slot) {
  if (slot.fresh) {
    slot.fresh = 0;
    unlink(slot.final);
  }
  if (!slot.open) return;
  slot.open = 0;
  unlink(slot.temporary);
}

// Tries of fresh names before a create gives up: only files of the same
// name from an earlier run of the same process number are in the way.
constexpr int StagedNameTries = 100;

// directory/.zerith-PID-N beside the final name; false when it is too long.
bool BuildTemporaryName(const char* finalPath, int directoryLength) {
  char suffix[StagedSuffixMax];
  const uint32_t count = __atomic_add_fetch(&temporaryCount, 1, __ATOMIC_RELAXED);
  const int n = FormatStagedSuffix(static_cast<uint32_t>(getpid()), count, suffix);
  if (directoryLength + n >= HostPathMax) return false;
  std::memcpy(own->temporary, finalPath, directoryLength);
  std::memcpy(own->temporary + directoryLength, suffix, n);
  own->temporary[directoryLength + n] = '\0';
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
// back); -1 with errno set.
int TakeTemporaryName(int linking) {
  if (!BeginNaming()) return -1;
  int result = -1;
  errno = EEXIST;
  for (int i = 0; i < StagedNameTries && result < 0 && errno == EEXIST; ++i) {
    if (!BuildTemporaryName(own->final, own->directoryLength)) {
      errno = ENAMETOOLONG;
      break;
    }
    result = linking < 0
                 ? OpenHost(own->temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, own->mode)
                 : LinkAnonymous(linking, own->temporary);
  }
  const int error = errno;
  own->open = result >= 0;
  EndNaming();
  errno = error;
  return result;
}

// A file without a name in the final path's directory; -1 where the file
// system (or the kernel) makes none, or the directory is not there.
int OpenAnonymous() {
  if (own->directoryLength == 0) return OpenHost(".", O_WRONLY | O_TMPFILE, own->mode);
  char directory[HostPathMax];
  std::memcpy(directory, own->final, own->directoryLength);
  directory[own->directoryLength] = '\0';
  return OpenHost(directory, O_WRONLY | O_TMPFILE, own->mode);
}

// The temporary takes the final name; a failure removes it. A write error
// that only close reports (a network file system) leaves the file
// incomplete: it does not take the final name.
void RenameTemporary(DosFile& file) {
  const int result = CloseHandle(file);
  if (result != 0 && errno != EINTR) {
    FailWithErrno(nullptr);
  } else if (rename(own->temporary, own->final) == 0) {
    own->open = 0;
    return;
  } else {
    FailWithErrno(own->final);
  }
  RemoveSlotFile(*own);
}

// The unnamed file takes the final name by a link where nothing stands
// there (one directory entry made, none removed), else a temporary name
// beside it and the rename over what stands there.
void LinkAnonymousFile(DosFile& file) {
  if (!BeginNaming()) {
    FailWithErrno(nullptr);
    CloseHandle(file);
    return;
  }
  const int linked = LinkAnonymous(file.handle, own->final);
  const int error = errno;
  EndNaming();
  errno = error;
  if (linked == 0) {
    const int result = CloseHandle(file);
    if (result != 0 && errno != EINTR) {
      FailWithErrno(nullptr);
      unlink(own->final);
    }
    return;
  }
  if (errno == EEXIST && TakeTemporaryName(file.handle) == 0) return RenameTemporary(file);
  FailWithErrno(own->final);
  CloseHandle(file);
}

// The file made at the final name, where nothing may stand: EEXIST when
// anything does, a dangling link too. The name is ours from the moment the
// create returns.
int CreateFresh() {
  const int fd = OpenHost(own->final, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, own->mode);
  own->fresh = fd >= 0;
  return fd;
}

// Every byte is written: the file is whole from here on, so a signal during
// the close leaves it. A write error that only close reports removes it.
void CloseFresh(DosFile& file) {
  own->fresh = 0;
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  const int result = CloseHandle(file);
  if (result != 0 && errno != EINTR) {
    FailWithErrno(nullptr);
    unlink(own->final);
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

namespace {

// CreateStagedFile's work, while the slot is not to be read.
void CreateInSlot(DosFile& file, const ShortText& path, uint16_t mode) {
  StagedFile& slot = *own;
  slot.mode = static_cast<mode_t>(mode & 0777);
  if (!MapPath(path, slot.final)) return;
  const int length = static_cast<int>(strnlen(slot.final, HostPathMax));
  int directoryLength = length;
  while (directoryLength > 0 && slot.final[directoryLength - 1] != '/') --directoryLength;
  slot.directoryLength = directoryLength;
  // A name ending in a separator, or one that stands as a directory, is a
  // directory: a file cannot take its place.
  if (directoryLength == length) return RefuseDirectory();
  slot.anonymous = false;
  int fd = CreateFresh();
  if (fd < 0 && errno != EEXIST) return FailWithErrno(slot.final);
  if (fd < 0) {
    // Something stands there: it is replaced only at the commit.
    struct stat st;
    if (lstat(slot.final, &st) == 0 && S_ISDIR(st.st_mode)) return RefuseDirectory();
    fd = OpenAnonymous();
    slot.anonymous = fd >= 0;
    // The named temporary gives the codes of a directory that is not there.
    if (fd < 0) fd = TakeTemporaryName(-1);
    if (fd < 0) return FailWithErrno(slot.temporary);
  }
  slot.handle = fd;
  file.handle = fd;
}

}  // namespace

void CreateStagedFile(DosFile& file, const ShortText& path, uint16_t recordSize, uint16_t mode) {
  DiscardStagedFile(file);
  file.recordSize = recordSize;
  if (!BeginNaming()) return FailWithErrno(nullptr);
  CreateInSlot(file, path, mode);
  EndNaming();
}

bool StagedFileReplaces(const DosFile& file) {
  return !(file.handle == own->handle && own->fresh);
}

void CommitStagedFile(DosFile& file) {
  if (!CheckOpen(file)) return;
  const bool fresh = own->fresh;
  const bool ours = file.handle == own->handle && (fresh || own->anonymous || own->open);
  if (!ours) {
    CloseHandle(file);
    return;
  }
  own->handle = -1;
  if (fresh) return CloseFresh(file);
  if (own->anonymous) return LinkAnonymousFile(file);
  RenameTemporary(file);
}

void DiscardStagedFile(DosFile& file) {
  CloseIfOpen(file);
  own->handle = -1;
  RemoveSlotFile(*own);
}

void TakeStagedSlot(int slot) {
  own = &slots[slot];
}

// A handler may wait for another thread's create: it returns on its own.
bool RemoveStagedFile(int signalNumber) {
  if (LoadWord(own->naming) != 0) {
    if (signalNumber != 0) own->deferredSignal = signalNumber;
    return false;
  }
  if (signalNumber != 0) {
    StoreWord(stopping, 1);
    for (StagedFile& slot : slots) {
      while (&slot != own && LoadWord(slot.naming) != 0) WaitWhileEqual(&slot.naming, 1);
    }
  }
  for (StagedFile& slot : slots) RemoveSlotFile(slot);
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

void EraseFile(const ShortText& path) {
  char hostPath[HostPathMax];
  if (!MapPath(path, hostPath)) return;
  if (unlink(hostPath) != 0) FailWithErrno(hostPath);
}

void RemoveDir(const ShortText& path) {
  char hostPath[HostPathMax];
  if (!MapPath(path, hostPath)) return;
  if (rmdir(hostPath) != 0) FailWithErrno(hostPath);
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
  if (!BeginNaming()) return FailWithErrno(hostPath);
  bool made = false;
  errno = EEXIST;
  for (int i = 0; i < StagedNameTries && !made && errno == EEXIST; ++i) {
    if (!BuildTemporaryName(hostPath, directoryLength)) {
      errno = ENAMETOOLONG;
      break;
    }
    made = symlink(hostTarget, own->temporary) == 0;
  }
  const int error = errno;
  own->open = made;
  EndNaming();
  errno = error;
  if (!made) return FailWithErrno(hostPath);
  if (rename(own->temporary, hostPath) != 0) {
    FailWithErrno(hostPath);
    RemoveSlotFile(*own);
    return;
  }
  own->open = 0;
}
