// The terminal's character set from the locale variables. Only read here:
// the stub never calls setlocale, so nothing else depends on the locale.
#include "platform/charset.h"
#include "platform/environment-posix.h"

TerminalCharset CharsetOfEnvironment() {
  return CharsetOfLocale(HostVariable("LC_ALL"), HostVariable("LC_CTYPE"), HostVariable("LANG"));
}
