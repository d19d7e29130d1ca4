#include "flow/installer.h"

#include <cstdint>
#include <cstring>

#include "extract/run_files.h"
#include "flow/destination.h"
#include "payload/format.h"
#include "payload/payload_offset.h"
#include "payload/payload_walk.h"
#include "payload/seal.h"
#include "platform/console.h"
#include "platform/io_result.h"
#include "platform/process.h"
#include "platform/random.h"
#include "screen/product_title.h"
#include "screen/screen_model.h"

ShortText TypedDestination;

namespace {

// The seal's check reads the payload in pieces of ChunkBufferSize.
uint8_t sealReadBuffer[ChunkBufferSize];

[[noreturn]] void RefuseDamagedInstaller(const PayloadDamage& damage) {
  constexpr char Prefix[] = "Damaged installer: ";
  char line[sizeof Prefix + DamageTextMax];
  char description[DamageTextMax];
  DescribeDamage(damage, description);
  std::memcpy(line, Prefix, sizeof Prefix - 1);
  std::memcpy(line + sizeof Prefix - 1, description, sizeof description);
  StopWithMessage(line, ExitFailed);
}

}  // namespace

void OpenInstallerFile(uint8_t (&block)[TitleBlockSize], PayloadTotals* totals) {
  OpenExisting(InstallerFile, ProgramPath(), 1);
  StopOnIoError();
  // A file that ends inside the title block is damaged whatever packed it;
  // a sealed one must also be whole. Both are told before any screen.
  PayloadWalk walk{.file = &InstallerFile, .input = sealReadBuffer};
  const WalkFault start = StartPayloadWalk(walk, PayloadOffset(), block);
  const SealCheck seal = CheckPayloadSeal(walk, start, block, totals);
  if (walk.ioResult != 0) StopWithRuntimeError(walk.ioResult);
  if (seal.damage.kind != DamageKind::None) RefuseDamagedInstaller(seal.damage);
  InstallerSealVersion = seal.sealed ? seal.seal.version : 0;
}

void StartUpAndReadTitle() {
  PlatformStart();
  ConsoleStart();
  InitScreenModel();
  // The only seeding of a run; descrambling restores the state it borrows, so
  // the closing screen's draw is the first from this seed.
  SeedFromClock();

  uint8_t block[TitleBlockSize] = {};
  OpenInstallerFile(block);
  AssignText(ProductTitle, DescrambleText(ParseTitleBlock(block)));
}

void RunInstaller() {
  StartUpAndReadTitle();
  RunDestinationDialogue();
}
