/*
 * Turns payload names and titles into NUL-terminated terminal text and tests bytes for control
 * characters. Both escapers make one pass and share the ASCII and backslash rules; from 0x80 up,
 * names are read as UTF-8 and titles as code page 437.
 */
#include "payload/escape.h"

#include "platform/cp437.h"
#include "text/utf8.h"

namespace {

size_t PutEscape(uint8_t byte, char* out) {
  constexpr char Hex[] = "0123456789abcdef";
  out[0] = '\\';
  out[1] = 'x';
  out[2] = Hex[byte >> 4];
  out[3] = Hex[byte & 15];
  return EscapedPerByte;
}

// A printable ASCII byte, or the escape a backslash before "x" needs.
size_t PutAscii(const uint8_t* bytes, size_t count, size_t at, char* out) {
  // The bytes \x41 become \x5cx41: only the backslash is replaced, and the x follows as the next
  // byte. A backslash at the very end stays single.
  if (bytes[at] == '\\' && at + 1 < count && bytes[at + 1] == 'x') return PutEscape('\\', out);
  out[0] = static_cast<char>(bytes[at]);
  return 1;
}

bool IsPrintableAscii(uint8_t byte) {
  return byte >= 0x20 && byte < 0x7F;
}

}  // namespace

bool HoldsControlCharacter(const uint8_t* bytes, size_t count) {
  for (size_t at = 0; at < count;) {
    uint32_t c = 0;
    const int length = DecodeUtf8(bytes + at, count - at, &c);
    if (length == 0) {
      // Outside UTF-8, a lone 0x9B counts but a lone 0xE9 does not; as a continuation byte, in C3
      // 9B, 0x9B is harmless.
      if (bytes[at] >= 0x80 && bytes[at] < 0xA0) return true;
      ++at;
      continue;
    }
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return true;
    at += size_t(length);
  }
  return false;
}

size_t EscapeName(const uint8_t* bytes, size_t count, char* out) {
  size_t written = 0;
  for (size_t at = 0; at < count;) {
    uint32_t c = 0;
    const int length = DecodeUtf8(bytes + at, count - at, &c);
    if (length == 1 && IsPrintableAscii(bytes[at])) {
      written += PutAscii(bytes, count, at, out + written);
    } else if (length > 1 && c >= 0xA0) {
      for (int i = 0; i < length; ++i) out[written++] = static_cast<char>(bytes[at + i]);
    } else {
      // Advancing one byte, not the whole character, gives each its own escape: C2 9B becomes
      // \xc2, then \x9b.
      written += PutEscape(bytes[at], out + written);
      at += 1;
      continue;
    }
    at += size_t(length);
  }
  out[written] = 0;
  return written;
}

size_t EscapeTitle(const uint8_t* codes, size_t count, char* out) {
  size_t written = 0;
  for (size_t at = 0; at < count; ++at) {
    const uint8_t code = codes[at];
    if (IsPrintableAscii(code)) {
      written += PutAscii(codes, count, at, out + written);
    } else if (code >= 0x80) {
      written += size_t(Cp437ToUtf8(code, out + written));
    } else {
      written += PutEscape(code, out + written);
    }
  }
  out[written] = 0;
  return written;
}
