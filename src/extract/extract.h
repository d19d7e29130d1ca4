#pragma once

#include <cstdint>

#include "text/short_text.h"

// Run-time error of a chunk that breaks the buffer limits: a stored length
// above ChunkBufferSize, or a stream that does not decode cleanly to between
// PreambleLength and ChunkBufferSize bytes (DOS's "invalid data").
constexpr uint16_t BrokenChunkError = 13;

// Shown in place of the CRC message for a record that is not written: its
// name has a ".." component, does not fit behind the destination, lies at or
// below a link made before, or breaks the record order after a link; a
// link's target would lead out of the destination; a bit of its `reserved`
// field is unknown here, or its extension area is broken; a directory of it,
// or the directory or link it is, cannot be made.
constexpr char UnsafeNameMessage[] = "UNSAFE NAME! FILE SKIPPED";
constexpr char NoDirectoryMessage[] = "MKDIR ERROR! FILE SKIPPED";
constexpr char NameTooLongMessage[] = "NAME TOO LONG! FILE SKIPPED";
constexpr char LinkInPathMessage[] = "LINK IN PATH! FILE SKIPPED";
constexpr char OutOfOrderMessage[] = "OUT OF ORDER! FILE SKIPPED";
constexpr char UnsafeLinkMessage[] = "UNSAFE LINK! LINK SKIPPED";
constexpr char UnknownRecordMessage[] = "UNKNOWN RECORD! SKIPPED";
constexpr char BrokenRecordMessage[] = "BROKEN RECORD! SKIPPED";
constexpr char DirectoryErrorMessage[] = "MKDIR ERROR! DIR SKIPPED";
constexpr char LinkErrorMessage[] = "LINK ERROR! LINK SKIPPED";

// Extracts every record from InstallerFile (open, just after the title block)
// below DestinationPath, one status line per file in the console window, and
// closes InstallerFile. Gives the number of records damaged or skipped.
//
// An extended record (payload/record_extension.h) may be a directory, made
// with its permission bits, or a symbolic link, made only when its target
// stays inside the destination; a file gets its permission bits too. The
// status line of a directory shows DirectorySize and of a link LinkSize
// where a file's size stands.
//
// Each file is staged (CreateStagedFile) and takes its final name only when
// all its chunks are written, so nothing standing there is written through.
// A record that is refused is not written: its chunks are read and dropped,
// its status line ends in one of the messages above and it counts as
// skipped. A CRC mismatch is shown on the status line and the extraction goes
// on. Every other fault stops the run, after the staged file is removed,
// InstallerFile closed and the buffers given back: a payload that ends inside
// a record with IoDiskReadError (100), a short write with IoDiskWriteError
// (101), a broken chunk or an extension area over its limit with
// BrokenChunkError, a file or console error with its own code. The break key
// does the same before it ends the run (ActOnBreak).
uint32_t ExtractAll();

// The written share of size in percent, rounded half away from zero, as the
// low 8 bits of that integer (the bar's argument). A size of 0 gives 100.
uint8_t ProgressPercent(int64_t written, int32_t size);

// True when the stored name, descrambled, has a ".." component; backslash and
// slash both separate components, as in every DOS path on the host.
bool IsUnsafeName(const ShortText& name);
