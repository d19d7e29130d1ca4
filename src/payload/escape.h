// Names and titles of a payload as text a terminal can be given: every byte
// a terminal could act on is written as an escape, so a hostile installer
// cannot drive the terminal of whoever lists it.
//
// An escape is "\x" and two lower-case hex digits giving one byte. A
// backslash stands for itself, except one followed by "x", which is written
// "\x5c"; so every "\x" of the result starts an escape and the original bytes
// can always be read back.
#pragma once

#include <cstddef>
#include <cstdint>

// An escape's length; the most output characters any input byte becomes.
constexpr size_t EscapedPerByte = 4;

// True when the bytes hold a control character: a byte 0 to 31 or 127, a
// UTF-8 character U+0080 to U+009F, or a byte 128 to 159 that is not part of
// a UTF-8 character (a control code in the 8-bit character sets).
bool HoldsControlCharacter(const uint8_t* bytes, size_t count);

// A name as the bytes of a file name: well-formed UTF-8 characters other than
// control characters as they are, every other byte escaped. out needs room for
// EscapedPerByte * count + 1 characters; it is NUL-terminated. Returns the
// length without the NUL.
size_t EscapeName(const uint8_t* bytes, size_t count, char* out);
// A title as code page 437 codes, as the installer shows them: 32 to 126 as
// ASCII, 128 to 255 as the UTF-8 form of their glyph, 0 to 31 and 127
// escaped. Room, termination and result as for EscapeName.
size_t EscapeTitle(const uint8_t* codes, size_t count, char* out);
