// What the extraction tells while it runs: a status line per file in the
// console window for the screens, or lines on standard error for a run
// without them. The run chooses before ExtractAll; the lines' procedures are
// here, the status line's in extract.cc.
#pragma once

#include <cstdint>

#include "text/short_text.h"

enum class ReportStyle : uint8_t {
  Screen,  // the design's status lines and progress bars
  Lines,   // progress and faults on standard error
};

// Screen unless the run sets it before ExtractAll.
extern ReportStyle ExtractionReport;

struct LineReportSetup {
  const char* directory;  // the destination as the user gave it, shown before every name
  uint64_t records;       // what the extraction will go through
  uint64_t bytes;         // the sizes of those records
  bool quiet;             // nothing but what went wrong
};

// On a terminal: one progress line, updated in place (records done of all,
// bytes, percentage), kept under the terminal's width. Otherwise one line per
// record written. Faults go out as they come, whatever quiet says.
void StartLineReport(const LineReportSetup& setup);
// Whether a line goes out for every record written (not a terminal, not
// quiet): such a line says its file is there, so the files are written
// before the next record is read.
bool LineReportListsRecords();
// The record's name as stored (descrambled) and its header's size; whether
// it is a directory, and a link's target (nullptr for anything else). The
// caller keeps both texts until the record is done.
void LineRecordStarted(const ShortText& name, int32_t size, bool isDirectory,
                       const ShortText* linkTarget);
// Bytes of the record written so far.
void LineRecordProgress(int64_t written);
// A record message of ExtractAll (a CRC mismatch, a skipped name).
void LineRecordFault(const char* message);
void LineRecordDone();
// Staged files of killed installers removed from a directory, given as its
// path below the destination ("SUB\", or empty for the destination itself):
// one line naming it and their number, unless quiet.
void LineLeftoversRemoved(const ShortText& directory, uint32_t count);
// The run stops inside the extraction: the progress line is ended and the
// record being worked on named, or the one given (a stored name).
void LineReportStopped(bool interrupted, const ShortText* name = nullptr);
// After ExtractAll: the progress line is ended.
void EndLineReport();
