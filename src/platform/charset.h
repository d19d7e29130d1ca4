// The character set a terminal reads, and how each code page 437 glyph is
// sent to it. A terminal that is not UTF-8 gets the closest it can show: its
// line-drawing set for boxes, Latin-1 letters where it has them, plain ASCII
// stand-ins for the rest.
#pragma once

#include <cstdint>

#include "platform/cp437.h"

enum class TerminalCharset : uint8_t {
  Utf8,
  Latin1,  // ISO-8859-1
  Latin9,  // ISO-8859-15: Latin-1 with eight places given to other letters
  Ascii,   // the C locale and every set not named above
};

// The charset a locale names, from the values of LC_ALL, LC_CTYPE and LANG
// (null when unset): the first non-empty one decides, as in the C library.
// "C", "POSIX", a name without a codeset and an unknown codeset are ASCII.
TerminalCharset CharsetOfLocale(const char* lcAll, const char* lcCtype, const char* lang);
// The same from the environment.
TerminalCharset CharsetOfEnvironment();

// Longest glyph in any charset.
constexpr int GlyphBytesMax = Cp437Utf8Max;

// What the terminal is sent for a code: bytes (1 to GlyphBytesMax), and
// whether they mean their glyph in the DEC line-drawing set (ESC ( 0) rather
// than in the ordinary set (ESC ( B).
struct TerminalGlyph {
  char bytes[GlyphBytesMax];
  uint8_t length;
  bool lineDrawing;
};

TerminalGlyph GlyphOf(uint8_t code, TerminalCharset charset);
