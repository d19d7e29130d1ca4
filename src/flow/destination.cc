#include "flow/destination.h"

#include <cstdint>

#include "extract/extract.h"
#include "extract/probe.h"
#include "extract/record_totals.h"
#include "extract/run_files.h"
#include "flow/installer.h"
#include "flow/setup_command.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/free_space.h"
#include "platform/io_result.h"
#include "platform/process.h"
#include "screen/closing_screen.h"
#include "screen/destination_screen.h"
#include "screen/layout.h"
#include "screen/line_editor.h"
#include "screen/screen_model.h"
#include "screen/yes_no.h"
#include "text/text_helpers.h"

namespace {

constexpr uint8_t LightShade = 176;

[[noreturn]] void EndWithCode(const char* message, int16_t code) {
  FinishAndExit(ConcatText(TextOf(message), LongToText(code)), ExitFailed);
}

// The closing line in the log area, then one key.
void ShowLastLine(uint8_t attribute, const char* text) {
  CurrentAttribute = attribute;
  ConsoleWrite(TextOf(text));
  StopOnIoError();
  CurrentAttribute = White;
  ReadKeyRaw();
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  MoveCursor(1, 20);
}

// Not inlined, here and below: their texts stay off the stack the
// extraction runs on, which on DOS shares one segment with all data.
[[gnu::noinline, noreturn]] void FinishAfterExtraction(uint32_t faults, const CommandLine& line) {
  if (faults == 0) {
    ShowLastLine(Yellow, " All Done!  <so>  Press a key to continue");
    if (!SetupCommandWanted(line)) FinishAndExit(TextOf("All Done!"), ExitDone);
    ShowClosingScreen(TextOf("All Done!"));
    char directory[HostPathMax];
    MapDosPath(DestinationPath, directory);
    RunSetupCommand(directory, line);
  }
  // A damaged or skipped file must not be reported as a success.
  ShowLastLine(LightRed, " Done with errors!  Press a key to continue");
  ShortText message = TextOf("Install incomplete: ");
  AppendText(message, LongToText(static_cast<int32_t>(faults)));
  AppendText(message, TextOf(" damaged or skipped"));
  FinishAndExit(message, ExitFailed);
}

// Both ways into the extraction rebuild the path from the text as typed, with
// one backslash added when it does not end in one already.
[[noreturn]] void ExtractAndFinish(const CommandLine& line) {
  AssignText(DestinationPath, WithTrailingBackslash(TypedDestination));
  CurrentAttribute = LightGrey;
  SetCursor(LogLeft, LogTop);
  SetWindow(LogLeft, LogTop, LogRight, LogBottom);
  FinishAfterExtraction(ExtractAll(), line);
}

// Before anything is made: a destination without room for the files stops
// as a full disk does, with nothing created. A path the host cannot be asked
// about, or a payload that does not hold together, is left to the
// extraction, which stops on it as it always has.
[[gnu::noinline]] void StopWhenSpaceIsShort() {
  char host[HostPathMax];
  FreeSpace space;
  if (MapDosPath(DestinationPath, host) != 0 || !FreeSpaceAt(host, true, &space)) return;
  const PayloadTotals& totals = InstallerTotals;
  if (!TotalsHoldTogether(totals)) return;
  if (SpaceNeeded(totals, space.blockSize) > space.bytes) StopWithRuntimeError(IoDiskWriteError);
}

}  // namespace

void EndAborted() {
  FinishAndExit(TextOf("Install aborted"), ExitGivenUp);
}

static_assert(DestinationDefaultMax == FieldWidth, "a default fills the field at most");

void RunDestinationDialogue(const CommandLine& line) {
  ShowDestinationScreen();
  WriteAt(FieldColumn, FieldRow, LightGrey, Black, RepeatChar(LightShade, FieldWidth));
  // A default destination is where the editing starts; Escape still gives
  // up, as it does on an empty field.
  AssignText(DestinationPath, EditLine(FieldColumn, FieldRow, FieldWidth, ShortText{}, LightShade,
                                       &PayloadSettings.destination));
  if (DestinationPath.length == 0) EndAborted();
  if (!SpaceCheckSkipped) StopWhenSpaceIsShort();

  const int16_t code = ProbeDirectory(DestinationPath);
  AssignText(TypedDestination, DestinationPath);
  if (code != IoFileNotFound) {
    if (code != IoPathNotFound) EndWithCode("Internal error at 0001:", code);
    if (AskYesNo(TextOf("Directory does not exist! create it? [Y/n] "))) EndAborted();
    CreateDestination();
  }
  ExtractAndFinish(line);
}

[[gnu::noinline]] void CreateDestination() {
  AssignText(DestinationPath, WithTrailingBackslash(DestinationPath));
  // The drive prefix (up to the first colon anywhere) is never probed alone.
  int16_t k = FindText(TextOf(":"), DestinationPath);
  ShortText prefix = SubText(DestinationPath, 1, k);
  DeleteText(DestinationPath, 1, k);

  // The text ends in a backslash, so every pass takes exactly one component
  // with its backslash: the walk goes from the top down.
  while (DestinationPath.length > 0) {
    k = FindText(TextOf("\\"), DestinationPath);
    if (k == 0) k = DestinationPath.length;  // only a 255-character text lacks it
    prefix = ConcatText(prefix, SubText(DestinationPath, 1, k));
    DeleteText(DestinationPath, 1, k);
    const int16_t code = ProbeDirectory(prefix);
    if (code == IoFileNotFound) continue;
    if (code != IoPathNotFound) EndWithCode("Internal error at 0002:", code);
    if (MakeDirectory(prefix) != 0) {
      FinishAndExit(ConcatText(TextOf("Error Making directory "), prefix), ExitFailed);
    }
  }
}
