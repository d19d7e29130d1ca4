#include "flow/listing.h"

#include "extract/record_totals.h"
#include "extract/run_files.h"
#include "flow/installer.h"
#include "payload/payload_offset.h"
#include "payload/payload_walk.h"
#include "platform/files.h"
#include "platform/io_result.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "text/line_buffer.h"

namespace {

// The installer's own file, open for a walk from its payload on.
struct OwnPayload {
  DosFile file;
  PayloadWalk walk{.file = &file};
  uint8_t titleBlock[TitleBlockSize] = {};
  WalkFault startFault = WalkFault::None;
};

[[noreturn]] void StopOnWalkFault(const PayloadWalk& walk, WalkFault fault) {
  char text[PayloadLineMax];
  LineBuffer line = LineInto(text);
  const bool beyondHost = walk.settingsProblem.fault == SettingsFault::BeyondHost;
  AppendChars(line, beyondHost ? BeyondHostPrefix : "malformed payload: ");
  DescribeWalkFault(walk, fault, line);
  PrintError(text);
  Halt(ExitFailed);
}

[[noreturn]] void StopOnWriteError() {
  PrintError("cannot write to standard output");
  Halt(ExitFailed);
}

void Print(const char* text) {
  if (!PrintLine(text)) StopOnWriteError();
}

// Opens the installer's own file and reads its title block. A file that
// cannot be opened at all stops as the screens' run does.
void OpenOwnPayload(OwnPayload& own, bool decode) {
  OpenExisting(own.file, ProgramPath(), 1);
  StopOnIoError();
  own.walk.input = static_cast<uint8_t*>(AllocateBuffer(ChunkBufferSize));
  if (decode) own.walk.output = static_cast<uint8_t*>(AllocateBuffer(ChunkBufferSize));
  own.startFault = StartPayloadWalk(own.walk, PayloadOffset(), own.titleBlock);
}

void PrintTitle(const OwnPayload& own) {
  char text[PayloadLineMax];
  LineBuffer line = LineInto(text);
  FormatTitleLine(own.titleBlock, line);
  Print(text);
}

// A line as long as the longest setup line is taken from the buffers, which
// have room for it beside a walk's input on every host.
LineBuffer AllocateLine(uint32_t size) {
  char* text = static_cast<char*>(AllocateBuffer(size));
  text[0] = '\0';
  return LineBuffer{text, size, 0};
}

void PrintSetupCommand() {
  LineBuffer line = AllocateLine(SetupLineMax);
  if (FormatSetupLine(PayloadSettings, line)) Print(line.text);
  ReleaseBuffer(line.text, SetupLineMax);
}

// --list and --check: one walk over the records, decoding them for a check.
[[noreturn]] void WalkOwnPayload(bool check, bool quiet) {
  OwnPayload own;
  OpenOwnPayload(own, check);
  char text[PayloadLineMax];
  bool sealDamaged = false;
  if (check) {
    const SealCheck seal = CheckPayloadSeal(own.walk, own.startFault, own.titleBlock);
    sealDamaged = seal.damage.kind != DamageKind::None;
    LineBuffer line = LineInto(text);
    FormatSealLine(seal, line);
    if (!quiet || sealDamaged) Print(text);
  }
  if (own.startFault != WalkFault::None) StopOnWalkFault(own.walk, own.startFault);
  const WalkFault settings = ReadSettings(own.walk, &PayloadSettings);
  if (settings != WalkFault::None) StopOnWalkFault(own.walk, settings);
  if (!quiet) PrintTitle(own);
  if (!check) PrintSetupCommand();
  if (!check) Print(ListingHeadingLine());

  EntryCounts entries;
  uint64_t damaged = 0;
  WalkFault fault = WalkFault::None;
  while (fault == WalkFault::None && !PayloadWalkEnded(own.walk)) {
    WalkedRecord record;
    fault = WalkRecord(own.walk, check, &record);
    // A check names a record cut off in its chunks with what ended the walk;
    // without a whole header there is no record to name.
    if (fault != WalkFault::None && !(check && fault == WalkFault::CutChunks)) {
      StopOnWalkFault(own.walk, fault);
    }
    CountEntry(entries, record);
    LineBuffer line = LineInto(text);
    if (!check) {
      FormatListingLine(record, line);
    } else if (fault != WalkFault::None || DescribeRecordFault(record, line)) {
      ++damaged;
      line = LineInto(text);
      FormatCheckLine(own.walk, fault, record, line);
    } else {
      continue;
    }
    Print(text);
  }

  LineBuffer summary = LineInto(text);
  if (damaged == 0 && !sealDamaged) {
    AppendEntryCounts(summary, entries);
    AppendChars(summary, " ok");
    if (check && !quiet) Print(text);
    Halt(ExitDone);
  }
  AppendChars(summary, "damaged installer: ");
  AppendUnsigned(summary, damaged);
  AppendChars(summary, " of ");
  AppendUnsigned(summary, EntriesOf(entries));
  AppendChars(summary, damaged == 0 ? " entries damaged, the payload does not match its seal"
                                    : " entries damaged");
  PrintError(text);
  Halt(ExitFailed);
}

}  // namespace

static_assert(UsualBlockSize == 4096, "--info names the block size in its text");

void ShowInstallerInfo() {
  PlatformStartWithoutScreens();
  uint8_t titleBlock[TitleBlockSize] = {};
  SealCheck seal;
  PayloadTotals totals;
  OpenInstallerFile(titleBlock, &seal, &totals);
  RefuseMalformedPayload(totals);
  const InstallerSettings& settings = PayloadSettings;
  LineBuffer line = AllocateLine(PayloadLineMax + SetupLineMax);
  FormatTitleLine(titleBlock, line);
  AppendChars(line, "\nentries: ");
  AppendEntryCounts(line, totals.entries);
  AppendChars(line, ", ");
  AppendUnsigned(line, totals.bytes);
  AppendChars(line, " bytes\nspace needed: ");
  AppendUnsigned(line, SpaceNeeded(totals, UsualBlockSize));
  AppendChars(line, " bytes in blocks of 4096\n");
  if (!FormatSetupLine(settings, line)) AppendChars(line, "setup: none");
  AppendChars(line, "\nlicence: ");
  if (settings.licenceSize == 0) AppendChars(line, "none");
  if (settings.licenceSize > 0) {
    AppendUnsigned(line, settings.licenceSize);
    AppendChars(line, " bytes");
  }
  AppendChars(line, "\ndefault destination: ");
  if (settings.destination.length == 0) AppendChars(line, "none");
  AppendBytes(line, reinterpret_cast<const char*>(settings.destination.chars),
              settings.destination.length);
  AppendChars(line, settings.needRoot ? "\nroot: required\n" : "\nroot: not required\n");
  FormatSealLine(seal, line);
  Print(line.text);
  Halt(ExitDone);
}

void ListInstaller() {
  WalkOwnPayload(false, false);
}

void CheckInstaller(bool quiet) {
  WalkOwnPayload(true, quiet);
}
