#include "flow/installer.h"

#include <cstdint>
#include <cstring>

#include "extract/run_files.h"
#include "flow/destination.h"
#include "payload/crc32.h"
#include "payload/format.h"
#include "payload/payload_offset.h"
#include "payload/seal.h"
#include "platform/console.h"
#include "platform/io_result.h"
#include "platform/process.h"
#include "platform/random.h"
#include "screen/product_title.h"
#include "screen/screen_model.h"

ShortText TypedDestination;

namespace {

// A 100 MB payload is a few thousand reads of this size.
constexpr uint16_t SealReadSize = 32768;
uint8_t sealReadBuffer[SealReadSize];

[[noreturn]] void RefuseDamagedInstaller(const PayloadDamage& damage) {
  constexpr char Prefix[] = "Damaged installer: ";
  char line[sizeof Prefix + DamageTextMax];
  char description[DamageTextMax];
  DescribeDamage(damage, description);
  std::memcpy(line, Prefix, sizeof Prefix - 1);
  std::memcpy(line + sizeof Prefix - 1, description, sizeof description);
  StopWithMessage(line, ExitFailed);
}

// Reads the payload after the title block to its end against the seal, and
// goes back to where the title block ends.
void CheckSealedPayload(const Seal& seal) {
  uint64_t length = 0;
  uint32_t crc = 0;
  for (;;) {
    const uint16_t got = ReadBlock(InstallerFile, sealReadBuffer, SealReadSize);
    StopOnIoError();
    length += got;
    crc = Crc32Update(crc, sealReadBuffer, got);
    if (got < SealReadSize) break;
  }
  const PayloadDamage damage = CompareWithSeal(seal, length, crc);
  if (damage.kind != DamageKind::None) RefuseDamagedInstaller(damage);
  SeekRecord(InstallerFile, static_cast<int32_t>(PayloadOffset() + TitleBlockSize));
  StopOnIoError();
}

}  // namespace

void StartUpAndReadTitle() {
  PlatformStart();
  ConsoleStart();
  InitScreenModel();
  // The only seeding of a run; descrambling restores the state it borrows, so
  // the closing screen's draw is the first from this seed.
  SeedFromClock();

  OpenExisting(InstallerFile, ProgramPath(), 1);
  StopOnIoError();
  SeekRecord(InstallerFile, static_cast<int32_t>(PayloadOffset()));
  StopOnIoError();
  // A file that ends inside the title block is damaged whatever packed it;
  // a sealed one must also be whole. Both are told before any screen.
  uint8_t block[TitleBlockSize] = {};
  const uint16_t got = ReadBlock(InstallerFile, block, TitleBlockSize);
  StopOnIoError();
  if (got < TitleBlockSize) RefuseDamagedInstaller(CutTitleBlockDamage(got));
  Seal seal;
  bool sealed = false;
  const PayloadDamage damage = ReadSeal(block, &seal, &sealed);
  if (damage.kind != DamageKind::None) RefuseDamagedInstaller(damage);
  if (sealed) CheckSealedPayload(seal);
  AssignText(ProductTitle, DescrambleText(ParseTitleBlock(block)));
}

void RunInstaller() {
  StartUpAndReadTitle();
  RunDestinationDialogue();
}
