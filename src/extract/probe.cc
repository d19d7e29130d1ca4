#include "extract/probe.h"

#include "platform/files.h"
#include "platform/io_result.h"
#include "text/text_helpers.h"

int16_t ProbeDirectory(ShortText path) {
  // Looked up, never opened: a FIFO of the probe's name would hold an open
  // forever, and a directory or a link of that name would make the directory
  // look like something else. Any name standing there proves the directory
  // as well as its absence does.
  const bool stands = NameStands(ConcatText(WithTrailingBackslash(path), TextOf(ProbeFileName)));
  const int16_t code = static_cast<int16_t>(TakeIoResult());
  return stands ? static_cast<int16_t>(IoFileNotFound) : code;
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
