// The terminal's character set from the locale variables. Only read here:
// the stub never calls setlocale, so nothing else depends on the locale.
#include <stdlib.h>

#include "platform/charset.h"

TerminalCharset CharsetOfEnvironment() {
  return CharsetOfLocale(getenv("LC_ALL"), getenv("LC_CTYPE"), getenv("LANG"));
}
