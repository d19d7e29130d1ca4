#include "flow/installer.h"

#include <cstdint>

#include "extract/run_files.h"
#include "flow/destination.h"
#include "payload/format.h"
#include "payload/payload_offset.h"
#include "platform/console.h"
#include "platform/io_result.h"
#include "platform/process.h"
#include "platform/random.h"
#include "screen/product_title.h"
#include "screen/screen_model.h"

ShortText TypedDestination;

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
  // A file that ends inside the title block is not an error here: the part
  // not read stays zero, and the extraction then finds the end at once.
  uint8_t block[TitleBlockSize] = {};
  ReadBlock(InstallerFile, block, TitleBlockSize);
  StopOnIoError();
  AssignText(ProductTitle, DescrambleText(ParseTitleBlock(block)));
}

void RunInstaller() {
  StartUpAndReadTitle();
  RunDestinationDialogue();
}
