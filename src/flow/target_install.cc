#include "flow/target_install.h"

#include "extract/extract.h"
#include "extract/line_report.h"
#include "extract/run_files.h"
#include "flow/installer.h"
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

[[noreturn]] void Fail(LineBuffer& line) {
  PrintError(line.text);
  Halt(ExitFailed);
}

// A payload that does not hold together writes nothing. A record cut off
// after its header is left to the extraction, which names it as every
// reader does.
void RefuseMalformedPayload(const PayloadTotals& totals) {
  if (totals.fault == WalkFault::None || totals.fault == WalkFault::CutChunks) return;
  char text[PayloadLineMax];
  LineBuffer line = LineInto(text);
  AppendChars(line, "malformed payload: ");
  DescribeTotalsFault(totals, line);
  Fail(line);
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

[[noreturn]] void Finish(const CommandLine& command, const PayloadTotals& totals, uint32_t faults,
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
  Halt(ExitDone);
}

}  // namespace

void InstallIntoTarget(const CommandLine& command) {
  PlatformStartWithoutScreens();
  uint8_t titleBlock[TitleBlockSize] = {};
  PayloadTotals totals;
  OpenInstallerFile(titleBlock, &totals);
  RefuseMalformedPayload(totals);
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
