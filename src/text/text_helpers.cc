#include "text/text_helpers.h"

#include <cstring>

ShortText RepeatChar(uint8_t c, uint8_t n) {
  ShortText text;
  std::memset(text.chars, c, n);
  text.length = n;
  return text;
}

void AppendText(ShortText& destination, const ShortText& text) {
  AssignText(destination, ConcatText(destination, text));
}

int32_t CountOccurrences(const ShortText& text, const ShortText& pattern) {
  ShortText work = text;
  int32_t count = 0;
  for (int16_t at = FindText(pattern, work); at != 0; at = FindText(pattern, work)) {
    DeleteText(work, at, pattern.length);
    ++count;
  }
  return count;
}

ShortText PadToWidth(const ShortText& text, uint8_t width) {
  // A colour code "@X.." is four characters that take no screen column.
  int32_t target = width + 4 * CountOccurrences(text, TextOf("@X"));
  if (target > ShortTextMax) target = ShortTextMax;
  ShortText work;
  AssignText(work, text);
  // At least one blank goes on, even when the text already fills the width.
  do {
    AppendText(work, CharText(' '));
  } while (work.length < target);
  return SubText(work, 1, static_cast<int16_t>(target));
}

ShortText LongToText(int32_t n) {
  uint8_t digits[11];
  int count = 0;
  // Unsigned magnitude, so that -2147483648 needs no special case.
  uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  do {
    digits[count++] = static_cast<uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  ShortText text;
  text.length = 0;
  if (n < 0) text.chars[text.length++] = '-';
  while (count > 0) text.chars[text.length++] = digits[--count];
  return text;
}

ShortText WithTrailingBackslash(const ShortText& path) {
  if (path.length == 0 || path.chars[path.length - 1] == '\\') return path;
  return ConcatText(path, CharText('\\'));
}

bool IsSeparator(uint8_t c) {
  return c == '\\' || c == '/';
}
