// DOS paths are Windows's own: drive letters, the current directory of each
// drive and relative paths mean what they say. The bytes become the UTF-8
// text that the file layer widens for Windows.
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "text/text_helpers.h"
#include "text/utf8.h"

const char TypedPathHelp[] =
    "there as a Windows path (every drive letter is a drive of its own).\n";
const char TargetPathHelp[] =
    "  --target DIR  install into DIR without the screens: a Windows path,\n"
    "                absolute or relative to the current directory. DIR\n";

namespace {

bool IsLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

uint8_t Upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
}

bool Matches(const uint8_t* s, int n, const char* word) {
  int i = 0;
  for (; word[i] != '\0'; ++i) {
    if (i >= n || Upper(s[i]) != static_cast<uint8_t>(word[i])) return false;
  }
  return i == n;
}

// CON, PRN, AUX, NUL, COM1-COM9 and LPT1-LPT9 name devices in every directory
// and with any extension: such a component would write to a device instead
// of a file.
constexpr const char* DeviceNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};

bool IsDeviceName(const uint8_t* s, int n) {
  int base = 0;
  while (base < n && s[base] != '.') ++base;
  while (base > 0 && s[base - 1] == ' ') --base;
  for (const char* device : DeviceNames) {
    if (Matches(s, base, device)) return true;
  }
  return base == 4 && (Matches(s, 3, "COM") || Matches(s, 3, "LPT")) && s[3] >= '1' && s[3] <= '9';
}

// Windows drops trailing dots and spaces from names, so a component of only
// dots and spaces (other than "." and "..") would name another directory.
bool IsDotsAndSpaces(const uint8_t* s, int n) {
  if (n == 0) return false;
  for (int i = 0; i < n; ++i) {
    if (s[i] != '.' && s[i] != ' ') return false;
  }
  return !(n == 1 || (n == 2 && s[1] == '.'));
}

// Appends one component; false when it cannot be a file name here.
bool AppendComponent(const uint8_t* s, int n, char* out, int* length) {
  if (IsDeviceName(s, n) || IsDotsAndSpaces(s, n)) return false;
  // A name stored by the packer from a Linux tree is UTF-8; one typed in the
  // field is code page 437. A component that is valid UTF-8 is taken as UTF-8
  // (code page 437 text is almost never valid UTF-8), any other as code page 437.
  const bool utf8 = IsUtf8(s, size_t(n));
  for (int i = 0; i < n; ++i) {
    // A colon past the drive would name a stream of a file, or a device.
    if (s[i] == ':') return false;
    if (utf8 || s[i] < 0x80) {
      out[(*length)++] = static_cast<char>(s[i]);
    } else {
      *length += Cp437ToUtf8(s[i], out + *length);
    }
  }
  return true;
}

}  // namespace

uint16_t MapDosPath(const ShortText& path, char (&out)[HostPathMax]) {
  const uint8_t* chars = path.chars;
  int i = 0;
  int n = 0;
  if (path.length >= 2 && chars[1] == ':' && IsLetter(chars[0])) {
    out[n++] = static_cast<char>(chars[0]);
    out[n++] = ':';
    i = 2;
  }
  while (i < path.length) {
    if (IsSeparator(chars[i])) {
      // Doubled separators name nothing more than one does; kept, a leading
      // pair would reach the network and the device namespace (\\?\, \\.\).
      if (n == 0 || out[n - 1] != '\\') out[n++] = '\\';
      ++i;
      continue;
    }
    int end = i;
    while (end < path.length && !IsSeparator(chars[end])) {
      // A DOS path ends at a NUL; taking the bytes before it would name
      // another file than the one given.
      if (chars[end] == 0) return IoPathNotFound;
      ++end;
    }
    if (!AppendComponent(chars + i, end - i, out, &n)) return IoPathNotFound;
    i = end;
  }
  out[n] = '\0';
  return 0;
}
