// Small text helpers built on the short-text operations.
#pragma once

#include <cstdint>

#include "text/short_text.h"

// n copies of the character (0 to 255).
ShortText RepeatChar(uint8_t c, uint8_t n);
// destination := ConcatText(destination, text); a full destination stays.
void AppendText(ShortText& destination, const ShortText& text);
// Occurrences of pattern, removed one at a time from the left with the search
// restarted after each removal (so a removal that forms a new occurrence
// counts it too). An empty pattern counts 0.
int32_t CountOccurrences(const ShortText& text, const ShortText& pattern);
// The text padded with blanks (at least one is appended before cutting) to
// min(width + 4 * occurrences of "@X", 255) characters, or cut to that length.
// "@X" starts a four-character colour code that takes no screen column.
ShortText PadToWidth(const ShortText& text, uint8_t width);
// Decimal digits of n, a leading minus when negative; 1 to 11 characters.
ShortText LongToText(int32_t n);
// The path with one backslash appended unless it is empty or already ends in
// a backslash (or the append would pass 255 characters).
ShortText WithTrailingBackslash(const ShortText& path);
// A path separator: the backslash, or the slash that DOS and Windows take
// for one too.
bool IsSeparator(uint8_t c);
// A character the destination field takes: letters, digits and
// : \ . - ~ ( ) $ ! #.
inline bool IsPathCharacter(uint8_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
    return true;
  }
  switch (c) {
    case ':':
    case '\\':
    case '.':
    case '-':
    case '~':
    case '(':
    case ')':
    case '$':
    case '!':
    case '#':
      return true;
    default:
      return false;
  }
}
