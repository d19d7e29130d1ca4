#include "platform/cp437.h"

#include <gtest/gtest.h>

#include "platform/key_decode.h"
#include "support/cp437_table.h"

namespace {

// The harness keeps its own table; the two agreeing on every code is
// evidence that neither has a slip.
TEST(Cp437, EveryCodeShowsTheGlyphTheHarnessExpects) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(static_cast<uint32_t>(Cp437Glyph(static_cast<uint8_t>(code))),
              Cp437ToUnicode(static_cast<uint8_t>(code)));
  }
}

TEST(Cp437, Utf8FormsDecodeBackToTheirCode) {
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    char utf8[Cp437Utf8Max];
    int length = Cp437ToUtf8(static_cast<uint8_t>(code), utf8);
    ASSERT_GE(Cp437Utf8Max, length);
    ASSERT_LE(1, length);
    EXPECT_EQ(code, Cp437FromUnicode(Cp437ToUnicode(static_cast<uint8_t>(code))));
    if (code >= 128) {
      // What the presenter sends, typed back, is the same key.
      DecodedKey key{};
      EXPECT_EQ(length, DecodeKey(reinterpret_cast<const uint8_t*>(utf8), length, false, &key));
      EXPECT_EQ(code, key.code);
    }
  }
}

TEST(Cp437, ZeroShowsAsABlankAndTheBlankIsCode32) {
  char utf8[Cp437Utf8Max];
  ASSERT_EQ(1, Cp437ToUtf8(0, utf8));
  EXPECT_EQ(' ', utf8[0]);
  EXPECT_EQ(32, Cp437FromUnicode(U' '));
  EXPECT_EQ(-1, Cp437FromUnicode(0x20AC));
}

}  // namespace
