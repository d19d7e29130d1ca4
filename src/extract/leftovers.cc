#include "extract/leftovers.h"

#include "extract/line_report.h"
#include "extract/run_files.h"
#include "platform/files.h"
#include "platform/io_result.h"
#include "text/text_helpers.h"

namespace {

// A directory that cannot be listed keeps what it has: the extraction goes
// on as before.
void ClearLeftovers(const ShortText& directory) {
  const uint32_t removed = RemoveStaleStagedFiles(directory);
  TakeIoResult();
  if (removed > 0 && ExtractionReport == ReportStyle::Lines) {
    // The name below the destination, as the records' lines show one.
    const int16_t below = static_cast<int16_t>(directory.length - DestinationPath.length);
    LineLeftoversRemoved(
        SubText(directory, static_cast<int16_t>(DestinationPath.length + 1), below), removed);
  }
}

}  // namespace

void ClearLeftoversOnEntry(const ShortText& directory, bool madeNow, bool firstEntry) {
  if (firstEntry && directory.length != DestinationPath.length) ClearLeftovers(DestinationPath);
  if (!madeNow) ClearLeftovers(directory);
}
