#include "platform/key_decode.h"

#include "platform/cp437.h"
#include "text/utf8.h"

namespace {

// Longest escape sequence waited for; a longer one is given up as unknown.
constexpr int SequenceMax = 16;
// Ctrl-@ (a NUL byte): the PC gives it as an extended key, and a plain 0
// would announce a scan code that never comes.
constexpr uint8_t ScanCtrlAt = 3;

int Plain(DecodedKey* key, uint8_t code, int length) {
  *key = DecodedKey{false, code};
  return length;
}

int Extended(DecodedKey* key, uint8_t scan, int length) {
  *key = DecodedKey{true, scan};
  return length;
}

// The "~" keys of xterm and the Linux console, by their first parameter.
uint8_t TildeKeyScan(int number) {
  switch (number) {
    case 1:
    case 7:
      return ScanHome;
    case 2:
      return ScanInsert;
    case 3:
      return ScanDelete;
    case 4:
    case 8:
      return ScanEnd;
    case 5:
      return ScanPageUp;
    case 6:
      return ScanPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return ScanF1 + (number - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return ScanF1 + 5 + (number - 17);
    default:
      return ScanUnknown;
  }
}

// Final byte of CSI and SS3 forms that do not use "~"; modifiers are ignored.
uint8_t LetterKeyScan(uint8_t final) {
  switch (final) {
    case 'A':
      return ScanUp;
    case 'B':
      return ScanDown;
    case 'C':
      return ScanRight;
    case 'D':
      return ScanLeft;
    case 'H':
      return ScanHome;
    case 'F':
      return ScanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return ScanF1 + (final - 'P');
    case 'Z':
      return ScanBackTab;
    default:
      return ScanUnknown;
  }
}

// A sequence that cannot be completed: everything seen so far is one key
// that means nothing.
int Unknown(int length, DecodedKey* key) {
  return Extended(key, ScanUnknown, length);
}

// ESC [ [ A..E: F1 to F5 of the Linux console.
int DecodeConsoleFunctionKey(const uint8_t* bytes, int length, bool final, DecodedKey* key) {
  if (length < 4) return final ? Unknown(length, key) : 0;
  if (bytes[3] >= 'A' && bytes[3] <= 'E') return Extended(key, ScanF1 + (bytes[3] - 'A'), 4);
  return Unknown(4, key);
}

// ESC [ parameters intermediates final: parameter bytes 0x30-0x3F,
// intermediates 0x20-0x2F, the final byte 0x40-0x7E.
int DecodeCsi(const uint8_t* bytes, int length, bool final, DecodedKey* key) {
  if (length >= 3 && bytes[2] == '[') return DecodeConsoleFunctionKey(bytes, length, final, key);
  int number = 0;
  bool firstParameter = true;
  for (int i = 2; i < length; ++i) {
    uint8_t b = bytes[i];
    if (b >= '0' && b <= '9') {
      if (firstParameter && number < 1000) number = number * 10 + (b - '0');
    } else if (b >= 0x30 && b <= 0x3F) {
      firstParameter = false;
    } else if (b >= 0x20 && b <= 0x2F) {
      firstParameter = false;
    } else if (b >= 0x40 && b <= 0x7E) {
      uint8_t scan = b == '~' ? TildeKeyScan(number) : LetterKeyScan(b);
      return Extended(key, scan, i + 1);
    } else {
      // Not part of any sequence: it starts the next key.
      return Unknown(i, key);
    }
  }
  if (final || length >= SequenceMax) return Unknown(length, key);
  return 0;
}

// ESC O final, with optional modifier digits before it.
int DecodeSs3(const uint8_t* bytes, int length, bool final, DecodedKey* key) {
  for (int i = 2; i < length; ++i) {
    uint8_t b = bytes[i];
    if ((b >= '0' && b <= '9') || b == ';') continue;
    if (b == 'M') return Plain(key, KeyEnter, i + 1);  // keypad Enter
    // Keypad * + , - . / 0..9 in application mode.
    if (b >= 'j' && b <= 'y') return Plain(key, static_cast<uint8_t>(b - 0x40), i + 1);
    if (b >= 0x40 && b <= 0x7E) return Extended(key, LetterKeyScan(b), i + 1);
    return Unknown(i, key);
  }
  if (final || length >= SequenceMax) return Unknown(length, key);
  return 0;
}

int DecodeEscape(const uint8_t* bytes, int length, bool final, DecodedKey* key) {
  if (length == 1) return final ? Plain(key, KeyEscape, 1) : 0;
  if (bytes[1] == '[') return DecodeCsi(bytes, length, final, key);
  if (bytes[1] == 'O') return DecodeSs3(bytes, length, final, key);
  // Escape, then another key typed quickly (or Alt with a key): two keys.
  return Plain(key, KeyEscape, 1);
}

// A typed character is one key; a byte that starts none (a stray
// continuation byte, a byte of an 8-bit code page) is a key of its own, its
// code 128 or more.
int DecodeCharacter(const uint8_t* bytes, int length, bool final, DecodedKey* key) {
  if (!final && StartsUtf8(bytes, size_t(length))) return 0;
  uint32_t codePoint = 0;
  const int taken = DecodeUtf8(bytes, size_t(length), &codePoint);
  if (taken == 0) return Plain(key, bytes[0], 1);
  return Plain(key, KeyCodeOfCharacter(codePoint), taken);
}

}  // namespace

int DecodeKey(const uint8_t* bytes, int length, bool final, DecodedKey* key) {
  if (length <= 0) return 0;
  uint8_t b = bytes[0];
  if (b == KeyEscape) return DecodeEscape(bytes, length, final, key);
  if (b == '\r' || b == '\n') return Plain(key, KeyEnter, 1);
  if (b == 127 || b == KeyBackspace) return Plain(key, KeyBackspace, 1);
  if (b == 0) return Extended(key, ScanCtrlAt, 1);
  if (b < 0x80) return Plain(key, b, 1);
  return DecodeCharacter(bytes, length, final, key);
}

uint8_t KeyCodeOfCharacter(uint32_t codePoint) {
  const int code = Cp437FromUnicode(codePoint);
  return code >= 128 ? static_cast<uint8_t>(code) : UnmappedCharacter;
}
