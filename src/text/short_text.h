// Length-prefixed byte strings of up to 255 characters, the text type of the
// whole installer. Characters are bytes of the screen's 8-bit character set
// (code page 437); no other encoding is involved.
#pragma once

#include <cstdint>

constexpr int ShortTextMax = 255;

// One length byte, then the characters. `chars[0]` is character 1. The
// capacity is the most characters the text may hold (1 to 255); every text of
// the system has 255 except where a fixed-size field says otherwise.
struct ShortText {
  uint8_t length = 0;
  uint8_t chars[ShortTextMax];
  uint8_t capacity = ShortTextMax;
};

// A text from a NUL-terminated string, cut to 255 characters.
ShortText TextOf(const char* s);
// A text from `count` bytes, cut to 255 characters.
ShortText TextOfBytes(const uint8_t* bytes, int count);
// True when the text holds exactly the NUL-terminated string `s`.
bool TextEquals(const ShortText& text, const char* s);

// destination := the first min(length of source, capacity of destination)
// characters of source. The destination keeps its capacity.
void AssignText(ShortText& destination, const ShortText& source);
// a followed by b, cut to its first 255 characters.
ShortText ConcatText(const ShortText& a, const ShortText& b);
// The min(count, L - index + 1) characters from index on. An index below 1
// counts as 1; an index above L gives an empty text; a negative count is 0.
ShortText SubText(const ShortText& text, int16_t index, int16_t count);
// Removes min(count, L - index + 1) characters from index on. Nothing changes
// when count <= 0, index > 255 or index > L; an index below 1 counts as 1.
void DeleteText(ShortText& text, int16_t index, int16_t count);
// Puts source in before the character at index (1 to L + 1, clamped), cut to
// 255 characters and then to the text's capacity.
void InsertText(const ShortText& source, ShortText& text, int16_t index);
// The index of the leftmost occurrence of pattern in text; 0 when the pattern
// is empty, longer than the text, or absent.
int16_t FindText(const ShortText& pattern, const ShortText& text);
// A text of length 1.
ShortText CharText(uint8_t c);
