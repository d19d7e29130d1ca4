// Record-based file operations on DOS paths, as the installer's runtime layer
// offers them. A failing operation sets the pending I/O result code
// (platform/io_result.h).
#pragma once

#include <cstdint>

#include "platform/io_result.h"
#include "text/short_text.h"

struct DosFile {
  int handle = -1;          // host descriptor; -1 when not open
  uint16_t recordSize = 1;  // transfer counts are in records of this size
};

void OpenExisting(DosFile& file, const ShortText& path, uint16_t recordSize);
void CreateEmptyFile(DosFile& file, const ShortText& path, uint16_t recordSize);
void SeekRecord(DosFile& file, int32_t record);
// Whole records transferred; fewer than asked (end of file, full disk) is no
// error.
uint16_t ReadBlock(DosFile& file, void* buffer, uint16_t count);
uint16_t WriteBlock(DosFile& file, const void* buffer, uint16_t count);
bool AtEndOfFile(DosFile& file);
void CloseFile(DosFile& file);
void CreateDir(const ShortText& path);

// The host's errno behind the last failing file operation (or a full disk),
// for diagnostics; 0 before any.
int LastHostError();

// The running executable, in a form OpenExisting opens unchanged.
ShortText ProgramPath();
