#include "flow/destination.h"

#include <cstdint>

#include "extract/extract.h"
#include "extract/probe.h"
#include "extract/run_files.h"
#include "flow/installer.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/io_result.h"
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
  FinishAndExit(ConcatText(TextOf(message), LongToText(code)));
}

// Both ways into the extraction rebuild the path from the text as typed, with
// one backslash added when it does not end in one already.
[[noreturn]] void ExtractAndFinish() {
  AssignText(DestinationPath, WithTrailingBackslash(TypedDestination));
  CurrentAttribute = LightGrey;
  SetCursor(LogLeft, LogTop);
  SetWindow(LogLeft, LogTop, LogRight, LogBottom);
  ExtractAll();

  CurrentAttribute = Yellow;
  ConsoleWrite(TextOf(" All Done!  <so>  Press a key to continue"));
  StopOnIoError();
  CurrentAttribute = White;
  ReadKeyRaw();
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  MoveCursor(1, 20);
  FinishAndExit(TextOf("All Done!"));
}

}  // namespace

void RunDestinationDialogue() {
  ShowDestinationScreen();
  WriteAt(FieldColumn, FieldRow, LightGrey, Black, RepeatChar(LightShade, FieldWidth));
  AssignText(DestinationPath, EditLine(FieldColumn, FieldRow, FieldWidth, ShortText{}, LightShade));
  if (DestinationPath.length == 0) FinishAndExit(TextOf("Install aborted"));

  const int16_t code = ProbeDirectory(DestinationPath);
  AssignText(TypedDestination, DestinationPath);
  if (code != IoFileNotFound) {
    if (code != IoPathNotFound) EndWithCode("Internal error at 0001:", code);
    if (AskYesNo(TextOf("Directory does not exist! create it? [Y/n] "))) {
      FinishAndExit(TextOf("Install aborted"));
    }
    CreateDestination();
  }
  ExtractAndFinish();
}

void CreateDestination() {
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
      FinishAndExit(ConcatText(TextOf("Error Making directory "), prefix));
    }
  }
}
