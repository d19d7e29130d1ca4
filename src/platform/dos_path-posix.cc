#include "platform/dos_path.h"
#include "platform/io_result.h"
#include "text/text_helpers.h"

const char TypedPathHelp[] = "there as a DOS path (C: is the root of the Linux file system).\n";
const char TargetPathHelp[] =
    "  --target DIR  install into DIR without the screens: a Linux path, absolute\n"
    "                or relative to the current directory, never a DOS path. DIR\n";

namespace {

bool IsLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

uint16_t MapDosPath(const ShortText& path, char (&out)[HostPathMax]) {
  int i = 0;
  if (path.length >= 2 && path.chars[1] == ':' && IsLetter(path.chars[0])) {
    if ((path.chars[0] | 0x20) != 'c') return IoPathNotFound;
    i = 2;
  }
  int n = 0;
  // "C:" alone is the current directory of drive C:.
  if (i == path.length && i == 2) out[n++] = '.';
  for (; i < path.length; ++i) {
    uint8_t c = path.chars[i];
    // A DOS path ends at a NUL; taking the bytes before it would name
    // another file than the one given.
    if (c == 0) return IoPathNotFound;
    if (IsSeparator(c)) {
      // Doubled separators name nothing more than one does.
      if (n > 0 && out[n - 1] == '/') continue;
      c = '/';
    }
    out[n++] = static_cast<char>(c);
  }
  out[n] = '\0';
  return 0;
}
