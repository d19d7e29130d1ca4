#include "flow/target_install.h"

#include <cstring>

#include "extract/extract.h"
#include "extract/line_report.h"
#include "extract/record_totals.h"
#include "extract/run_files.h"
#include "flow/installer.h"
#include "flow/setup_command.h"
#include "payload/escape.h"
#include "payload/payload_offset.h"
#include "payload/payload_walk.h"
#include "platform/files.h"
#include "platform/free_space.h"
#include "platform/host_directory.h"
#include "platform/io_result.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "text/line_buffer.h"

namespace {

// Stored names are relative DOS paths below the working directory, which
// becomes the target: the target itself is never read as a DOS path.
constexpr char WorkingDirectory[] = ".\\";

// The most bytes of the target shown in a message.
constexpr size_t TargetShownMax = 512;

void AppendTarget(LineBuffer& line, const char* target, size_t length) {
  char escaped[EscapedPerByte * TargetShownMax + 1];
  EscapeName(reinterpret_cast<const uint8_t*>(target),
             length < TargetShownMax ? length : TargetShownMax, escaped);
  AppendChars(line, escaped);
}

[[noreturn]] void Fail(LineBuffer& line) {
  PrintError(line.text);
  Halt(ExitFailed);
}

// One line naming the target as given, what the files need and what is free.
[[noreturn]] void RefuseFullDisk(const char* target, uint64_t need, uint64_t free) {
  char text[PayloadLineMax];
  LineBuffer line = LineInto(text);
  AppendChars(line, "not enough space for '");
  AppendTarget(line, target, std::strlen(target));
  AppendChars(line, "': ");
  AppendUnsigned(line, need);
  AppendChars(line, " bytes needed, ");
  AppendUnsigned(line, free);
  AppendChars(line, " bytes free");
  PrintError(text);
  Halt(static_cast<uint8_t>(IoDiskWriteError));
}

void EnterTarget(const char* target) {
  char text[PayloadLineMax];
  LineBuffer line = LineInto(text);
  size_t failedLength = 0;
  int error = MakeHostDirectories(target, &failedLength);
  if (error != 0) {
    AppendChars(line, "cannot create directory '");
  } else {
    failedLength = std::strlen(target);
    error = EnterHostDirectory(target);
    if (error != 0) AppendChars(line, "cannot install into '");
  }
  if (error == 0) return;
  AppendTarget(line, target, failedLength);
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
    AppendTarget(line, command.target, std::strlen(command.target));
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
  PayloadTotals totals;
  OpenInstallerFile(titleBlock, nullptr, &totals);
  RefuseUnlessPrivileged();
  if (PayloadSettings.licenceSize > 0 && !command.accept) {
    PrintError("the licence must be accepted: read it with --license, then give --accept");
    Halt(ExitFailed);
  }
  RefuseMalformedPayload(totals);
  FreeSpace space;
  if (!command.noDiskSpace && FreeSpaceAt(command.target, false, &space)) {
    const uint64_t need = SpaceNeeded(totals, space.blockSize);
    if (need > space.bytes) RefuseFullDisk(command.target, need, space.bytes);
  }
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
