#pragma once

#include <cstdint>

#include "payload/record_verdict.h"

// Run-time error of a chunk that breaks the buffer limits: a stored length
// above ChunkBufferSize, or a stream that does not decode cleanly to between
// PreambleLength and ChunkBufferSize bytes (DOS's "invalid data").
constexpr uint16_t BrokenChunkError = 13;

// Shown in place of the CRC message for a record that is not written: the
// verdicts' messages of payload/record_verdict.h for what the records say,
// and these for what the destination says: a directory of it, or the
// directory or link it is, cannot be made.
constexpr char NoDirectoryMessage[] = "MKDIR ERROR! FILE SKIPPED";
constexpr char DirectoryErrorMessage[] = "MKDIR ERROR! DIR SKIPPED";
constexpr char LinkErrorMessage[] = "LINK ERROR! LINK SKIPPED";

// Extracts every record from InstallerFile (open, just after the title block)
// below DestinationPath, one status line per file in the console window, and
// closes InstallerFile. Gives the number of records damaged or skipped, and
// in *bytesWritten the bytes of the files written.
//
// Every record is read and judged by the payload walk's reader
// (ReadRecordHead, JudgeRecord, JudgeRecordData), as --check and zerith-pack
// --verify judge it; the extraction shows the verdict's message and acts on
// it.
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
// its status line ends in its message and it counts as skipped. A CRC or
// size mismatch is shown on the status line and the extraction goes on. A
// payload that ends after a record's header ends the extraction there: that
// record is not made, its status line shows BrokenRecordMessage and it
// counts. Every other fault stops the run, after the staged file is removed,
// InstallerFile closed and the buffers given back: a payload that ends inside
// a record's header with IoDiskReadError (100), a short write with
// IoDiskWriteError (101), a broken chunk or an extension area over its limit
// with BrokenChunkError, a file or console error with its own code. The
// break key does the same before it ends the run (ActOnBreak).
uint32_t ExtractAll(uint64_t* bytesWritten = nullptr);

// The written share of size in percent, rounded half away from zero, as the
// low 8 bits of that integer (the bar's argument). A size of 0 gives 100.
uint8_t ProgressPercent(int64_t written, int32_t size);
