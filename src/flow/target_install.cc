#include "flow/target_install.h"

#include "extract/extract.h"
#include "extract/line_report.h"
#include "extract/run_files.h"
#include "flow/installer.h"
#include "flow/setup_command.h"
#include "payload/escape.h"
#include "payload/payload_offset.h"
#include "payload/payload_walk.h"
#include "platform/files.h"
#include "platform/host_directory.h"
#include "platform/io_result.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "text/line_buffer.h"

namespace {

// Stored names are relative DOS paths below the working directory, which
// becomes the target: the target itself is never read as a DOS path.
constexpr char WorkingDirectory[] = ".\\";

struct Totals {
  EntryCounts entries;
  uint64_t bytes = 0;  // the headers' sizes, for the progress
};

[[noreturn]] void Fail(LineBuffer& line) {
  PrintError(line.text);
  Halt(ExitFailed);
}

// One pass over the records for the totals the progress shows, from the
// first record and back there for ExtractAll. A record cut off
// after its header is left to the extraction, which names it as every
// reader does.
Totals CountRecords() {
  PayloadWalk walk{.file = &InstallerFile,
                   .input = static_cast<uint8_t*>(AllocateBuffer(ChunkBufferSize))};
  walk.payloadOffset = PayloadOffset();
  walk.position = PayloadRecordsAt;
  Totals totals;
  WalkFault fault = WalkFault::None;
  while (fault == WalkFault::None && !PayloadWalkEnded(walk)) {
    WalkedRecord record;
    fault = WalkRecord(walk, false, &record);
    CountEntry(totals.entries, record);
    if (record.header.size > 0) totals.bytes += static_cast<uint64_t>(record.header.size);
  }
  ReleaseBuffer(walk.input, ChunkBufferSize);
  // A payload that does not hold together writes nothing.
  if (fault != WalkFault::None && fault != WalkFault::CutChunks) {
    char text[PayloadLineMax];
    LineBuffer line = LineInto(text);
    AppendChars(line, "malformed payload: ");
    DescribeWalkFault(walk, fault, line);
    Fail(line);
  }
  SeekRecord(InstallerFile, static_cast<int32_t>(PayloadOffset() + PayloadRecordsAt));
  StopOnIoError();
  return totals;
}

void EnterTarget(const char* target) {
  char text[PayloadLineMax];
  LineBuffer line = LineInto(text);
  size_t failedLength = 0;
  int error = MakeHostDirectories(target, &failedLength);
  if (error != 0) {
    AppendChars(line, "cannot create directory '");
  } else {
    failedLength = 0;
    while (target[failedLength] != '\0') ++failedLength;
    error = EnterHostDirectory(target);
    if (error != 0) AppendChars(line, "cannot install into '");
  }
  if (error == 0) return;
  char escaped[EscapedPerByte * 512 + 1];
  const size_t shown = failedLength < 512 ? failedLength : 512;
  EscapeName(reinterpret_cast<const uint8_t*>(target), shown, escaped);
  AppendChars(line, escaped);
  AppendChars(line, "': ");
  AppendChars(line, HostErrorText(error));
  Fail(line);
}

void AppendTitle(LineBuffer& line, const uint8_t (&titleBlock)[TitleBlockSize]) {
  const ShortText title = DescrambleText(ParseTitleBlock(titleBlock));
  char escaped[EscapedPerByte * TitleMaxLength + 1];
  EscapeTitle(title.chars, title.length, escaped);
  AppendChars(line, escaped);
}

[[noreturn]] void Finish(const CommandLine& command, const Totals& totals, uint32_t faults,
                         uint64_t written, const uint8_t (&titleBlock)[TitleBlockSize]) {
  char text[PayloadLineMax];
  LineBuffer line = LineInto(text);
  if (faults > 0) {
    AppendChars(line, "install incomplete: ");
    AppendUnsigned(line, faults);
    AppendChars(line, " of ");
    AppendUnsigned(line, EntriesOf(totals.entries));
    AppendChars(line, " entries damaged or skipped");
    Fail(line);
  }
  if (!command.quiet) {
    AppendTitle(line, titleBlock);
    AppendChars(line, ": ");
    AppendEntryCounts(line, totals.entries);
    AppendChars(line, ", ");
    AppendUnsigned(line, written);
    AppendChars(line, " bytes installed into ");
    char escaped[EscapedPerByte * 512 + 1];
    size_t length = 0;
    while (command.target[length] != '\0' && length < 512) ++length;
    EscapeName(reinterpret_cast<const uint8_t*>(command.target), length, escaped);
    AppendChars(line, escaped);
    PrintErrorLine(text);
  }
  // The working directory is the target.
  if (SetupCommandWanted(command)) RunSetupCommand(".", command);
  Halt(ExitDone);
}

}  // namespace

void InstallIntoTarget(const CommandLine& command) {
  PlatformStartWithoutScreens();
  uint8_t titleBlock[TitleBlockSize] = {};
  OpenInstallerFile(titleBlock);
  if (PayloadSettings.licenceSize > 0 && !command.accept) {
    PrintError(
        "this installer asks to accept its licence: read it with --license, then give --accept");
    Halt(ExitFailed);
  }
  const Totals totals = CountRecords();
  EnterTarget(command.target);

  AssignText(DestinationPath, TextOf(WorkingDirectory));
  ExtractionReport = ReportStyle::Lines;
  StartLineReport(
      LineReportSetup{command.target, EntriesOf(totals.entries), totals.bytes, command.quiet});
  uint64_t written = 0;
  const uint32_t faults = ExtractAll(&written);
  EndLineReport();
  Finish(command, totals, faults, written, titleBlock);
}
