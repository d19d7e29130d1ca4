// Code page 437, the character set of the PC text screen, as Unicode. The
// codes 1 to 31 and 127 have their usual screen glyphs (smileys, card suits,
// arrows, the house); code 0 shows as a blank.
#pragma once

#include <cstdint>

// Longest UTF-8 form of any code (every glyph lies in the Basic Multilingual
// Plane).
constexpr int Cp437Utf8Max = 3;

// The Unicode code point shown for a code; 0 gives U+0020.
uint16_t Cp437ToUnicode(uint8_t code);
// Writes the UTF-8 form of the code's glyph into out; returns its length, 1 to
// Cp437Utf8Max.
int Cp437ToUtf8(uint8_t code, char* out);
// The code whose glyph is the code point, searching codes 1 to 255 (so U+0020
// gives 32, never 0); -1 when no code shows it.
int Cp437FromUnicode(uint32_t codePoint);
