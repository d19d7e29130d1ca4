#include "flow/installer.h"

#include <cstdint>

#include "extract/run_files.h"
#include "flow/destination.h"
#include "payload/format.h"
#include "payload/payload_offset.h"
#include "payload/payload_walk.h"
#include "payload/seal.h"
#include "platform/console.h"
#include "platform/io_result.h"
#include "platform/messages.h"
#include "platform/privilege.h"
#include "platform/process.h"
#include "platform/random.h"
#include "screen/licence_screen.h"
#include "screen/product_title.h"
#include "screen/screen_model.h"
#include "text/line_buffer.h"

ShortText TypedDestination;
PayloadTotals InstallerTotals;
bool SpaceCheckSkipped = false;

namespace {

constexpr char RefusalPrefix[] = "Damaged installer: ";

[[noreturn]] void RefuseDamagedInstaller(const PayloadDamage& damage) {
  char text[sizeof RefusalPrefix + DamageTextMax];
  LineBuffer line = LineInto(text);
  AppendChars(line, RefusalPrefix);
  AppendDamage(line, damage);
  StopWithMessage(text, ExitFailed);
}

[[noreturn]] void RefuseBrokenSettings(const PayloadWalk& walk, WalkFault fault) {
  char text[PayloadLineMax];
  LineBuffer line = LineInto(text);
  const bool beyondHost = walk.settingsProblem.fault == SettingsFault::BeyondHost;
  AppendChars(line, beyondHost ? BeyondHostPrefix : RefusalPrefix);
  DescribeWalkFault(walk, fault, line);
  StopWithMessage(text, ExitFailed);
}

}  // namespace

void OpenInstallerFile(uint8_t (&block)[TitleBlockSize], SealCheck* sealFound,
                       PayloadTotals* totals) {
  OpenExisting(InstallerFile, ProgramPath(), 1);
  StopOnIoError();
  // A file that ends inside the title block is damaged whatever packed it;
  // a sealed one must also be whole. Both are told before any screen.
  // The seal's check reads the payload in pieces of ChunkBufferSize, into
  // a buffer the extraction takes again later.
  PayloadWalk walk{.file = &InstallerFile,
                   .input = static_cast<uint8_t*>(AllocateBuffer(ChunkBufferSize))};
  const WalkFault start = StartPayloadWalk(walk, PayloadOffset(), block);
  const SealCheck seal = CheckPayloadSeal(walk, start, block, totals, &PayloadSettings);
  ReleaseBuffer(walk.input, ChunkBufferSize);
  if (walk.ioResult != 0) StopWithRuntimeError(walk.ioResult);
  if (seal.damage.kind != DamageKind::None) RefuseDamagedInstaller(seal.damage);
  InstallerSealVersion = seal.sealed ? seal.seal.version : 0;
  // Counted totals come with the settings read before the records.
  const WalkFault settings =
      totals != nullptr ? totals->settingsFault : ReadSettings(walk, &PayloadSettings);
  if (settings == WalkFault::ReadError) StopWithRuntimeError(walk.ioResult);
  if (settings != WalkFault::None) RefuseBrokenSettings(walk, settings);
  PayloadRecordsAt = walk.position;
  if (sealFound != nullptr) *sealFound = seal;
}

// Not inlined: its line stays off the stack the extraction then runs on.
[[gnu::noinline]] void RefuseMalformedPayload(const PayloadTotals& totals) {
  if (TotalsHoldTogether(totals)) return;
  char text[PayloadLineMax];
  LineBuffer line = LineInto(text);
  AppendChars(line, "malformed payload: ");
  DescribeTotalsFault(totals, line);
  PrintError(text);
  Halt(ExitFailed);
}

void RefuseUnlessPrivileged() {
  if (PayloadSettings.needRoot && !RunsPrivileged())
    StopWithMessage(NotPrivilegedMessage, ExitFailed);
}

void StartUpAndReadTitle() {
  PlatformStart();
  ConsoleStart();
  InitScreenModel();
  // The only seeding of a run; descrambling restores the state it borrows, so
  // the closing screen's draw is the first from this seed.
  SeedFromClock();

  uint8_t block[TitleBlockSize] = {};
  OpenInstallerFile(block, nullptr, &InstallerTotals);
  RefuseUnlessPrivileged();
  AssignText(ProductTitle, DescrambleText(ParseTitleBlock(block)));
}

void RunInstaller(const CommandLine& line) {
  StartUpAndReadTitle();
  if (PayloadSettings.licenceSize > 0 && !line.accept &&
      ShowLicenceScreen(PayloadSettings.licence, PayloadSettings.licenceSize)) {
    EndAborted();
  }
  RunDestinationDialogue(line);
}
