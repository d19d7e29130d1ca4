#include "flow/listing.h"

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
  PayloadWalk walk{&file};
  uint8_t titleBlock[TitleBlockSize] = {};
  WalkFault startFault = WalkFault::None;
};

void ReportWalkFault(const PayloadWalk& walk, WalkFault fault) {
  char text[PayloadLineMax];
  LineBuffer line = LineInto(text);
  AppendChars(line, "malformed payload: ");
  DescribeWalkFault(walk, fault, line);
  PrintError(text);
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
  if (decode) {
    own.walk.input = static_cast<uint8_t*>(AllocateBuffer(ChunkBufferSize));
    own.walk.output = static_cast<uint8_t*>(AllocateBuffer(ChunkBufferSize));
  }
  own.startFault = StartPayloadWalk(own.walk, PayloadOffset(), own.titleBlock);
}

void PrintTitle(const OwnPayload& own) {
  char text[PayloadLineMax];
  LineBuffer line = LineInto(text);
  FormatTitleLine(own.titleBlock, line);
  Print(text);
}

}  // namespace

void ListInstaller() {
  OwnPayload own;
  OpenOwnPayload(own, false);
  if (own.startFault != WalkFault::None) {
    ReportWalkFault(own.walk, own.startFault);
    Halt(ExitFailed);
  }
  PrintTitle(own);
  char text[PayloadLineMax];
  LineBuffer heading = LineInto(text);
  FormatListingHeading(heading);
  Print(text);
  while (!PayloadWalkEnded(own.walk)) {
    WalkedRecord record;
    const WalkFault fault = WalkRecord(own.walk, false, &record);
    if (fault != WalkFault::None) {
      ReportWalkFault(own.walk, fault);
      Halt(ExitFailed);
    }
    LineBuffer line = LineInto(text);
    FormatListingLine(record, line);
    Print(text);
  }
  Halt(ExitDone);
}

void CheckInstaller(bool quiet) {
  OwnPayload own;
  OpenOwnPayload(own, true);
  char text[PayloadLineMax];
  const SealCheck seal = CheckPayloadSeal(own.walk, own.startFault, own.titleBlock);
  const bool sealDamaged = seal.damage.kind != DamageKind::None;
  LineBuffer sealLine = LineInto(text);
  FormatSealLine(seal, sealLine);
  if (!quiet || sealDamaged) Print(text);
  if (own.startFault != WalkFault::None) {
    ReportWalkFault(own.walk, own.startFault);
    Halt(ExitFailed);
  }
  if (!quiet) PrintTitle(own);

  uint64_t records = 0;
  uint64_t damaged = 0;
  WalkFault fault = WalkFault::None;
  while (fault == WalkFault::None && !PayloadWalkEnded(own.walk)) {
    WalkedRecord record;
    fault = WalkRecord(own.walk, true, &record);
    // A record cut off in its chunks is named with what ended the walk;
    // without a whole header there is no record to name.
    if (fault != WalkFault::None && fault != WalkFault::CutChunks) {
      ReportWalkFault(own.walk, fault);
      Halt(ExitFailed);
    }
    ++records;
    LineBuffer faultText = LineInto(text);
    if (fault == WalkFault::None && !DescribeRecordFault(record, faultText)) continue;
    ++damaged;
    LineBuffer line = LineInto(text);
    FormatCheckLine(own.walk, fault, record, line);
    Print(text);
  }

  LineBuffer summary = LineInto(text);
  if (damaged == 0 && !sealDamaged) {
    AppendUnsigned(summary, records);
    AppendChars(summary, " files ok");
    if (!quiet) Print(text);
    Halt(ExitDone);
  }
  AppendChars(summary, "damaged installer: ");
  if (damaged == 0) {
    AppendChars(summary, "the payload does not match its seal");
  } else {
    AppendUnsigned(summary, damaged);
    AppendChars(summary, " of ");
    AppendUnsigned(summary, records);
    AppendChars(summary, " files damaged");
  }
  PrintError(text);
  Halt(ExitFailed);
}
