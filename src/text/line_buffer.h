// A line of plain characters built into a caller's fixed buffer, for what
// goes to standard output and standard error rather than onto the screen.
// Whatever does not fit is dropped; the text stays NUL-terminated.
#pragma once

#include <cstddef>
#include <cstdint>

struct LineBuffer {
  char* text;
  size_t capacity;  // the buffer's size, the NUL included
  size_t length = 0;
};

template <size_t N>
LineBuffer LineInto(char (&buffer)[N]) {
  buffer[0] = '\0';
  return LineBuffer{buffer, N, 0};
}

void AppendChars(LineBuffer& line, const char* text);
void AppendBytes(LineBuffer& line, const char* bytes, size_t count);
void AppendChar(LineBuffer& line, char c);
// Decimal digits; with width, blanks in front up to that many characters.
void AppendUnsigned(LineBuffer& line, uint64_t n, int width = 0);
// A leading minus when negative.
void AppendSigned(LineBuffer& line, int64_t n, int width = 0);
// Eight hexadecimal digits, lower-case unless asked.
void AppendHex32(LineBuffer& line, uint32_t n, bool upperCase = false);
// Octal digits, at least `digits` of them with zeros in front.
void AppendOctal(LineBuffer& line, uint32_t n, int digits);
// Blanks up to the column (0-based); nothing when the line is that long.
void PadToColumn(LineBuffer& line, size_t column);
