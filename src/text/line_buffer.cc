/*
 * Builds text in a caller's buffer through AppendBytes, where all the appending functions end up.
 * It keeps length at most capacity - 1 and the NUL behind the text, so the capacity must be at
 * least 1.
 */
#include "text/line_buffer.h"

#include <cstring>

namespace {

// The most digits of a 64-bit number in any base used here (octal).
constexpr int DigitsMax = 22;

// Digits come out lowest first and are appended in reverse. The loop runs at least once, so 0
// gives "0"; 255 in base 16 with width 8 and fill '0' gives "000000ff".
void AppendDigits(LineBuffer& line, uint64_t n, unsigned base, int width, char fill,
                  bool upperCase = false) {
  const char* symbols = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  char digits[DigitsMax];
  int count = 0;
  do {
    digits[count++] = symbols[n % base];
    n /= base;
  } while (n != 0);
  for (int i = count; i < width; ++i) AppendChar(line, fill);
  while (count > 0) AppendChar(line, digits[--count]);
}

}  // namespace

void AppendBytes(LineBuffer& line, const char* bytes, size_t count) {
  // One byte stays reserved for the NUL; a longer piece is cut, not refused.
  const size_t room = line.capacity - 1 - line.length;
  if (count > room) count = room;
  std::memcpy(line.text + line.length, bytes, count);
  line.length += count;
  line.text[line.length] = '\0';
}

void AppendChars(LineBuffer& line, const char* text) {
  AppendBytes(line, text, std::strlen(text));
}

void AppendChar(LineBuffer& line, char c) {
  AppendBytes(line, &c, 1);
}

void AppendUnsigned(LineBuffer& line, uint64_t n, int width) {
  AppendDigits(line, n, 10, width, ' ');
}

void AppendSigned(LineBuffer& line, int64_t n, int width) {
  if (n >= 0) return AppendUnsigned(line, static_cast<uint64_t>(n), width);
  // The magnitude of the most negative value does not fit in int64_t.
  const uint64_t magnitude = ~static_cast<uint64_t>(n) + 1;
  // Built apart so that the blanks can go before the minus: -5 with width 4 gives two blanks and
  // "-5".
  char digits[DigitsMax + 2];
  LineBuffer text = LineInto(digits);
  AppendChar(text, '-');
  AppendUnsigned(text, magnitude);
  PadToColumn(line,
              line.length + (text.length < static_cast<size_t>(width) ? width - text.length : 0));
  AppendChars(line, digits);
}

void AppendHex32(LineBuffer& line, uint32_t n, bool upperCase) {
  AppendDigits(line, n, 16, 8, '0', upperCase);
}

void AppendOctal(LineBuffer& line, uint32_t n, int digits) {
  AppendDigits(line, n, 8, digits, '0');
}

// The capacity test also ends the loop: in a full buffer AppendChar adds nothing, and length would
// never reach the column.
void PadToColumn(LineBuffer& line, size_t column) {
  while (line.length < column && line.length + 1 < line.capacity) AppendChar(line, ' ');
}
