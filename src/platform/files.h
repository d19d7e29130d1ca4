// Record-based file operations on DOS paths, as the installer's runtime layer
// offers them. A failing operation sets the pending I/O result code
// (platform/io_result.h).
#pragma once

#include <cstdint>

#include "platform/decimal.h"
#include "platform/host_limits.h"
#include "platform/io_result.h"
#include "text/short_text.h"

// A file's reads stop at readEnd, a byte offset: ReadBlock, AtEndOfFile and
// FileSize treat the file as ending there when it is shorter than the file.
// The installer's own file ends so before a signature appended after its
// payload (payload/signature_tail.h). OpenExisting reads the whole file.
constexpr uint64_t WholeFile = UINT64_MAX;

struct DosFile {
  int handle = -1;          // host descriptor or handle; -1 when not open
  uint16_t recordSize = 1;  // transfer counts are in records of this size
  uint64_t readEnd = WholeFile;
};

// One file opened for reading with 1-byte records at a time (the installer's
// own, from start-up to the end of the extraction) is read through a buffer
// of ReadAheadSize bytes, so that its small reads (headers, chunk lengths)
// cost no system call each; a read of at least that size goes straight to
// the caller. ReadBlock, SeekRecord and AtEndOfFile answer as without it.
constexpr uint32_t ReadAheadSize = 61440;

void OpenExisting(DosFile& file, const ShortText& path, uint16_t recordSize);
void CreateEmptyFile(DosFile& file, const ShortText& path, uint16_t recordSize);
void SeekRecord(DosFile& file, int32_t record);
// The position moves count records on; past the end is no error (the next
// read then gives fewer). For walks that pass over what they do not read.
void SkipRecords(DosFile& file, uint32_t count);
// Whole records transferred; fewer than asked (end of file, full disk) is no
// error.
uint16_t ReadBlock(DosFile& file, void* buffer, uint16_t count);
uint16_t WriteBlock(DosFile& file, const void* buffer, uint16_t count);
// Bytes of one file (1-byte records) in the order given, in as few writes as
// the host allows; the bytes written come back, fewer as WriteBlock gives.
struct WritePart {
  const void* bytes;
  uint16_t count;
};
constexpr int WritePartsMax = 64;
uint32_t WriteParts(DosFile& file, const WritePart* parts, int count);
// WriteParts for a host without a gathered write: a WriteBlock a part, up to
// the first short one.
uint32_t WriteEachPart(DosFile& file, const WritePart* parts, int count);
bool AtEndOfFile(DosFile& file);
// The size in whole records, up to readEnd; 0, with the code pending, when
// it cannot be told.
uint64_t FileSize(DosFile& file);
void CloseFile(DosFile& file);
void CreateDir(const ShortText& path);
// Removes a file, or an empty directory, that the run made and must take
// back.
void EraseFile(const ShortText& path);
void RemoveDir(const ShortText& path);
// Whether anything stands at path, of whatever kind (a file, a directory, a
// FIFO, a device, a link, dangling or not). The name is looked up, never
// opened or followed, so nothing standing there can make it wait. Where
// nothing stands, the code an open of it would give is pending: 2 when its
// directory is there, 3 when not, or the host's refusal.
bool NameStands(const ShortText& path);

// An output file that replaces what stands at path whole or not at all.
// Where nothing stands there it is made at path itself, and removed by
// every ending before its commit. Where something does (a file, a link, a
// FIFO, a device: never written through), it is created anew in the
// directory of path, without a name where the file system allows, else
// under a temporary name (StagedNamePrefix, then the process and a count);
// CommitStagedFile gives it path through a temporary name and a rename.
// One at a time on each thread (TakeStagedSlot). A path that names a
// directory is refused with code 5. The
// file is made with mode's permission bits less the umask (SetFileMode),
// where the host has them.
constexpr char StagedNamePrefix[] = ".zerith-";
// That name's own part, the same on every host: StagedNamePrefix, the
// process number, '-' and the count, without a NUL. Returns its length, at
// most StagedSuffixMax.
constexpr int StagedSuffixMax =
    sizeof StagedNamePrefix - 1 + DecimalDigitsMax + 1 + DecimalDigitsMax;
int FormatStagedSuffix(uint32_t process, uint32_t count, char* out);
// Whether a NUL-terminated file name is exactly one FormatStagedSuffix makes
// (no leading zeros, nothing before or after); its process in *process.
bool ParseStagedName(const char* name, uint32_t* process);
// The staged files that installers killed before their commit left in the
// directory at path: regular files of a staged name whose process is not
// running are removed. This process's own and those of running processes
// stay, and so does anything else of such a name (a link, a directory).
// One scan of the directory, nothing followed; gives how many were removed.
uint32_t RemoveStaleStagedFiles(const ShortText& path);
void CreateStagedFile(DosFile& file, const ShortText& path, uint16_t recordSize,
                      uint16_t mode = 0666);
// Gives the file its final name and closes it.
void CommitStagedFile(DosFile& file);
// Whether the commit replaces what stands at the name, which cannot be
// taken back; false for a file made at its name, which can be erased.
bool StagedFileReplaces(const DosFile& file);
// Closes the file and removes a staged file not yet committed; the final
// name keeps what it had.
void DiscardStagedFile(DosFile& file);
// Removes the name of every thread's staged file not yet committed (its
// temporary name, or path where it was made there), leaving the
// descriptors to the process's end. Async-signal-safe: every ending and the
// signal handlers call it. A handler's call (signalNumber not 0) first
// stops the other threads' creates: none is made from then on, and one
// that runs is waited for. False while one of this thread's own is being
// made, when whether its name is ours is not known yet: signalNumber is
// raised again as soon as that create returns.
bool RemoveStagedFile(int signalNumber = 0);
// The staged files of threads side by side: each thread takes a slot of
// its own, 1 to StagedSlotCount - 1; every thread starts in slot 0.
constexpr int StagedSlotCount = FileWritersMax + 1;
void TakeStagedSlot(int slot);

// What a stored record adds: permission bits and symbolic links. Modes are
// the 0777 part, less the process's umask: set-user-ID, set-group-ID and
// sticky are never set. Hosts without such bits (Windows) set nothing.
//
// The mode of an open file (a staged one, before it is committed).
void SetFileMode(DosFile& file, uint16_t mode);
// The mode of a directory that is one itself and belongs to the process's
// user: one reached through a link standing at path is left as it is
// (code 3), one of another owner too (code 5, also for root), and so is
// anything else.
void SetDirectoryMode(const ShortText& path, uint16_t mode);
// A symbolic link at path holding target, its backslashes made the host's
// separators (slashes on Linux). It
// is made under a fresh name beside path, as a staged file is, and renamed
// over whatever file or link stands there, never written through it; a
// directory there is refused (code 5).
void CreateSymbolicLink(const ShortText& path, const ShortText& target);

// Whether the host's file system takes every component of a record's name
// (backslashes between them) as it is. DOS without long file names takes
// only 8.3 names and would cut a longer one to another name.
bool HostTakesName(const ShortText& name);

// The host's errno behind the last failing file operation (or a full disk),
// for diagnostics; 0 before any.
int LastHostError();

// The running executable, in a form OpenExisting opens unchanged.
ShortText ProgramPath();
