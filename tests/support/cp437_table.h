// The harness's own code page 437 table, kept apart from the stub's so that a
// screen read back through it is independent evidence of what the stub drew.
#pragma once

#include <cstdint>

// The glyph of a CP437 code as a Unicode code point: the usual symbols for
// 1 to 31 and 127, a space for 0.
char32_t Cp437Glyph(uint8_t code);

// The CP437 code whose glyph is codePoint, or -1 when no code shows it. A
// space gives 32 (never 0).
int Cp437CodeOf(char32_t codePoint);
