/*
 * Works on texts that carry their length in a byte, so they hold at most 255 characters and may
 * contain zero bytes. Character positions passed in or returned are 1-based, while the arrays are
 * 0-based, hence the - 1 in the offsets. What does not fit is cut from the end without a sign to
 * the caller.
 */
#include "text/short_text.h"

#include <cstring>

namespace {

int MinInt(int a, int b) {
  return a < b ? a : b;
}

// Copies `count` characters into the text from character position `at` on
// (0-based); the caller keeps everything within 255.
void PutChars(ShortText& text, int at, const uint8_t* chars, int count) {
  if (count > 0) std::memcpy(text.chars + at, chars, static_cast<size_t>(count));
}

}  // namespace

ShortText TextOf(const char* s) {
  return TextOfBytes(reinterpret_cast<const uint8_t*>(s), static_cast<int>(std::strlen(s)));
}

// A negative count gives an empty text.
ShortText TextOfBytes(const uint8_t* bytes, int count) {
  ShortText text;
  int kept = count < 0 ? 0 : MinInt(count, ShortTextMax);
  PutChars(text, 0, bytes, kept);
  text.length = static_cast<uint8_t>(kept);
  return text;
}

// Lengths are compared first, so memcmp stays within both texts.
bool TextEquals(const ShortText& text, const char* s) {
  size_t n = std::strlen(s);
  return n == text.length && std::memcmp(text.chars, s, n) == 0;
}

void AssignText(ShortText& destination, const ShortText& source) {
  // The destination's own capacity limits the copy and is left unchanged.
  int kept = MinInt(source.length, destination.capacity);
  // memmove: the source may be the destination itself.
  if (kept > 0) std::memmove(destination.chars, source.chars, static_cast<size_t>(kept));
  destination.length = static_cast<uint8_t>(kept);
}

ShortText ConcatText(const ShortText& a, const ShortText& b) {
  ShortText result;
  PutChars(result, 0, a.chars, a.length);
  // With 250 characters in a and 10 in b, 5 of b are kept.
  int fromB = MinInt(b.length, ShortTextMax - a.length);
  PutChars(result, a.length, b.chars, fromB);
  result.length = static_cast<uint8_t>(a.length + fromB);
  return result;
}

ShortText SubText(const ShortText& text, int16_t index, int16_t count) {
  ShortText result;
  result.length = 0;
  // An index below 1 counts as 1 without shortening the count. From "abcdef", index 3 and count 2
  // give "cd".
  int first = index < 1 ? 1 : index;
  if (first > text.length || count <= 0) return result;
  int taken = MinInt(count, text.length - first + 1);
  PutChars(result, 0, text.chars + first - 1, taken);
  result.length = static_cast<uint8_t>(taken);
  return result;
}

void DeleteText(ShortText& text, int16_t index, int16_t count) {
  if (count <= 0 || index > ShortTextMax) return;
  int first = index < 1 ? 1 : index;
  if (first > text.length) return;
  int removed = MinInt(count, text.length - first + 1);
  // The 0-based offset of the first character kept behind the gap: deleting 3 from index 2 of
  // "abcdef" gives 4, and "ef" moves down to make "aef".
  int after = first - 1 + removed;
  // The two ranges can overlap, which memcpy does not allow.
  std::memmove(text.chars + first - 1, text.chars + after,
               static_cast<size_t>(text.length - after));
  text.length = static_cast<uint8_t>(text.length - removed);
}

void InsertText(const ShortText& source, ShortText& text, int16_t index) {
  // The number of characters kept in front: index 2 in "abc" keeps one, so "X" gives "aXbc". An
  // index past the end appends.
  int before = index < 1 ? 0 : MinInt(index - 1, text.length);
  // Built apart from `text`: the source may be the text itself.
  ShortText joined = SubText(text, 1, static_cast<int16_t>(before));
  joined = ConcatText(joined, source);
  // ShortTextMax as the count means the whole rest; SubText limits it.
  joined = ConcatText(joined, SubText(text, static_cast<int16_t>(before + 1), ShortTextMax));
  AssignText(text, joined);
}

// Gives the 1-based position of the first match, or 0 for none; an empty pattern is never found.
int16_t FindText(const ShortText& pattern, const ShortText& text) {
  if (pattern.length == 0 || pattern.length > text.length) return 0;
  for (int start = 0; start + pattern.length <= text.length; ++start) {
    if (std::memcmp(text.chars + start, pattern.chars, pattern.length) == 0) {
      return static_cast<int16_t>(start + 1);
    }
  }
  return 0;
}

ShortText CharText(uint8_t c) {
  ShortText text;
  text.chars[0] = c;
  text.length = 1;
  return text;
}
