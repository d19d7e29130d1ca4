#include "extract/probe.h"

#include "platform/files.h"
#include "platform/io_result.h"
#include "text/text_helpers.h"

int16_t ProbeDirectory(ShortText path) {
  DosFile probe;
  OpenExisting(probe, ConcatText(WithTrailingBackslash(path), TextOf(ProbeFileName)), 128);
  const int16_t code = static_cast<int16_t>(TakeIoResult());
  // A probe file that does open is never read; closing it keeps the
  // descriptor from outliving the answer.
  if (probe.handle >= 0) {
    CloseFile(probe);
    TakeIoResult();
  }
  return code;
}

uint8_t MakeDirectory(ShortText path) {
  // No caller passes an empty path; creating "" is a missing path under DOS.
  if (path.length == 0) {
    TakeIoResult();
    return IoPathNotFound;
  }
  // Only one trailing backslash is dropped: "C:\NEW\\" keeps the second.
  if (path.chars[path.length - 1] == '\\') --path.length;
  CreateDir(path);
  return static_cast<uint8_t>(TakeIoResult());
}
