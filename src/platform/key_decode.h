// Turns the bytes a terminal sends for one key press into PC key codes.
#pragma once

#include <cstdint>

// PC key codes of the keys with a meaning of their own; an extended key is
// KeyExtended followed by its scan code.
constexpr uint8_t KeyExtended = 0, KeyBackspace = 8, KeyTab = 9, KeyEnter = 13, KeyEscape = 27;
// What a typed character that code page 437 lacks gives. The line editor
// ignores every code from 128 on, as it would ignore the character itself.
constexpr uint8_t UnmappedCharacter = 0xFE;
// PC scan codes of the extended keys.
constexpr uint8_t ScanUp = 72, ScanDown = 80, ScanLeft = 75, ScanRight = 77;
constexpr uint8_t ScanHome = 71, ScanEnd = 79, ScanInsert = 82, ScanDelete = 83;
constexpr uint8_t ScanPageUp = 73, ScanPageDown = 81, ScanF1 = 59, ScanF10 = 68;
constexpr uint8_t ScanBackTab = 15;  // Shift-Tab
// An extended key that means nothing (an unknown escape sequence).
constexpr uint8_t ScanUnknown = 0xFF;

struct DecodedKey {
  bool extended;  // true: the key is 0 followed by `code` as a scan code
  uint8_t code;   // character code, or scan code when extended
};

// Decodes the key at the start of bytes[0..length). Returns the number of
// bytes it took, or 0 when the bytes are the start of a longer sequence and
// more may come; with `final` set (no more bytes within the escape time, or
// the end of input) a partial sequence is decided at once (a lone ESC is KeyEscape).
int DecodeKey(const uint8_t* bytes, int length, bool final, DecodedKey* key);
// The key code of a typed character: its code page 437 code from 128 on,
// UnmappedCharacter for any other. A typed glyph of the low codes (a smiley,
// an arrow) must not act as the control key that shares its code.
uint8_t KeyCodeOfCharacter(uint32_t codePoint);
