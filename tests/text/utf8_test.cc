/*
 * Checks three questions about UTF-8 bytes: which character comes first, whether the bytes are the
 * start of one still incomplete, and whether a whole text is well formed. Input is given with its
 * length in bytes, so zero bytes and cut characters can be tested.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The pointer is good only while the string lives; a temporary made in a call lasts until that
// call is done.
const uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

TEST(DecodeUtf8, TakesOnlyWellFormedCharacters) {
  const struct {
    std::string bytes;
    int length;
    uint32_t codePoint;
  } cases[] = {
      {"A", 1, 'A'},
      {std::string("\0", 1), 1, 0},
      {"\xc3\xa9", 2, 0xE9},
      {"\xe2\x98\xba", 3, 0x263A},
      {"\xf0\x9f\x98\x80", 4, 0x1F600},
      {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
      {"\xc3\xa9rest", 2, 0xE9},  // only the first character
      {"\x80", 0, 0},             // a stray continuation byte
      {"\xc1\xbf", 0, 0},         // overlong forms
      {"\xe0\x80\x80", 0, 0},
      {"\xf0\x8f\xbf\xbf", 0, 0},
      {"\xed\xa0\x80", 0, 0},  // surrogates
      {"\xed\xbf\xbf", 0, 0},
      {"\xf4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xc3"
       "A",
       0, 0},
      {"\xe2\x98", 0, 0},  // cut short
      {"\xf8\x88\x80\x80\x80", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    uint32_t codePoint = 0;
    EXPECT_EQ(c.length, DecodeUtf8(Bytes(c.bytes), c.bytes.size(), &codePoint));
    // A length of 0 means refused, and then no code point is expected.
    if (c.length > 0) {
      EXPECT_EQ(c.codePoint, codePoint);
    }
  }
}

// Bytes that no continuation can complete are not a start: after E0 80 every third byte would give
// a value below 0x800, which needs fewer bytes.
TEST(StartsUtf8, OnlyAWellFormedCharacterCutShort) {
  const struct {
    std::string bytes;
    bool starts;
  } cases[] = {
      {"\xc3", true},
      {"\xe2", true},
      {"\xe2\x98", true},
      {"\xf0\x9f\x98", true},
      {"\xe2\x98\xba", false},  // complete
      {"A", false},
      {"", false},
      {"\x80", false},
      {"\xe0\x80", false},  // can only become an overlong form
      {"\xed\xa0", false},  // can only become a surrogate
      {"\xf4\x90", false},  // can only pass U+10FFFF
      {"\xc3"
       "A",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.starts, StartsUtf8(Bytes(c.bytes), c.bytes.size()));
  }
}

TEST(IsUtf8, EveryCharacterWellFormed) {
  EXPECT_TRUE(IsUtf8(Bytes(""), 0));
  EXPECT_TRUE(IsUtf8(Bytes("PLAIN.TXT"), 9));
  EXPECT_TRUE(IsUtf8(Bytes("caf\xc3\xa9 \xe2\x98\xba"), 9));
  EXPECT_FALSE(IsUtf8(Bytes("caf\x82"), 4));  // code page 437
  // The seven bytes end inside a three-byte character, so a valid start is not enough here.
  EXPECT_FALSE(IsUtf8(Bytes("caf\xc3\xa9\xe2\x98"), 7));
}

}  // namespace
