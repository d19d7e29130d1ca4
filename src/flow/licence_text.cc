#include "flow/licence_text.h"

#include "extract/run_files.h"
#include "flow/installer.h"
#include "payload/escape.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/write_all.h"

namespace {

constexpr int StandardOutput = 1;
// Bytes escaped at a time.
constexpr uint32_t PieceMax = 256;

}  // namespace

void PrintLicence() {
  PlatformStartWithoutScreens();
  uint8_t titleBlock[TitleBlockSize] = {};
  OpenInstallerFile(titleBlock);
  const uint8_t* text = PayloadSettings.licence;
  const uint32_t size = PayloadSettings.licenceSize;
  if (size == 0) {
    PrintError("this installer has no licence");
    Halt(ExitDone);
  }
  bool written = true;
  for (uint32_t at = 0; at < size && written;) {
    // A piece never ends between a backslash and an "x", which together take
    // an escape.
    uint32_t end = at;
    while (end < size && text[end] != '\n' &&
           (end - at < PieceMax ||
            (end - at == PieceMax && text[end - 1] == '\\' && text[end] == 'x'))) {
      ++end;
    }
    char escaped[EscapedPerByte * (PieceMax + 1) + 2];
    size_t length = EscapeTitle(text + at, end - at, escaped);
    // A line end goes out as it is, and a last line without one gets one.
    if (end == size || text[end] == '\n') {
      escaped[length++] = '\n';
      ++end;
    }
    written = WriteAll(StandardOutput, escaped, length) == length;
    at = end;
  }
  Halt(written ? ExitDone : ExitFailed);
}
