// DOS paths on DOS are what they say: drives, separators and all.
#include <cstring>

#include "platform/dos_path.h"
#include "platform/io_result.h"

const char TypedPathHelp[] = "there as a DOS path.\n";
const char TargetPathHelp[] =
    "  --target DIR  install into DIR without the screens: a DOS path, absolute\n"
    "                or relative to the current directory. DIR\n";

uint16_t MapDosPath(const ShortText& path, char (&out)[HostPathMax]) {
  if (std::memchr(path.chars, 0, path.length) != nullptr) return IoPathNotFound;
  std::memcpy(out, path.chars, path.length);
  out[path.length] = '\0';
  return 0;
}
