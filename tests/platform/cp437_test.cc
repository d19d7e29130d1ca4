/*
 * Checks the CP437 tables in both directions: code to Unicode, code to UTF-8, and back from
 * either. The printable codes are compared with the C library's converter, the control codes with
 * fixed glyphs, and the way back with the code it started from.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include "platform/key_decode.h"

namespace {

// The C library's own CP437 converter, as a reference independent of ours.
// It takes 1 to 31 and 127 as control codes, so those are checked apart.
uint32_t SystemGlyph(uint8_t code) {
  iconv_t convert = iconv_open("WCHAR_T", "CP437");
  if (convert == reinterpret_cast<iconv_t>(-1)) return 0;
  char in[1] = {static_cast<char>(code)};
  wchar_t out = 0;
  char* inPointer = in;
  char* outPointer = reinterpret_cast<char*>(&out);
  size_t inLeft = 1, outLeft = sizeof out;
  const size_t done = iconv(convert, &inPointer, &inLeft, &outPointer, &outLeft);
  iconv_close(convert);
  // 0 stands for any failure. A nonzero outLeft means that no complete wide character was written.
  if (done == static_cast<size_t>(-1) || outLeft != 0) return 0;
  return static_cast<uint32_t>(out);
}

TEST(Cp437, PrintableCodesShowTheSystemsGlyphs) {
  // Converting 'A' first tells a missing converter from a wrong glyph.
  if (SystemGlyph('A') != U'A') GTEST_SKIP() << "no CP437 converter in this C library";
  for (int code = 32; code < 256; ++code) {
    if (code == 127) continue;
    SCOPED_TRACE(code);
    EXPECT_EQ(SystemGlyph(static_cast<uint8_t>(code)), Cp437ToUnicode(static_cast<uint8_t>(code)));
  }
}

TEST(Cp437, ControlCodesShowThePcScreenGlyphs) {
  const struct {
    uint8_t code;
    uint32_t glyph;
  } cases[] = {
      {1, 0x263A},  {2, 0x263B},  {3, 0x2665},  {7, 0x2022},   {8, 0x25D8},  {10, 0x25D9},
      {13, 0x266A}, {16, 0x25BA}, {19, 0x203C}, {20, 0x00B6},  {21, 0x00A7}, {24, 0x2191},
      {27, 0x2190}, {28, 0x221F}, {31, 0x25BC}, {127, 0x2302},
  };
  for (const auto& c : cases) EXPECT_EQ(c.glyph, Cp437ToUnicode(c.code)) << int{c.code};
}

TEST(Cp437, Utf8FormsDecodeBackToTheirCode) {
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    char utf8[Cp437Utf8Max];
    int length = Cp437ToUtf8(static_cast<uint8_t>(code), utf8);
    ASSERT_GE(Cp437Utf8Max, length);
    ASSERT_LE(1, length);
    // Coming back to the same code also proves that no two codes from 1 to 255 share a glyph.
    EXPECT_EQ(code, Cp437FromUnicode(Cp437ToUnicode(static_cast<uint8_t>(code))));
    if (code >= 128) {
      // What the presenter sends, typed back, is the same key.
      DecodedKey key{};
      // The whole sequence must be consumed as one key: code 130 is U+00E9, sent as the two bytes
      // C3 A9.
      EXPECT_EQ(length, DecodeKey(reinterpret_cast<const uint8_t*>(utf8), length, false, &key));
      EXPECT_EQ(code, key.code);
    }
  }
}

// Code 0 is drawn as a space, but a space maps back to 32, so 0 cannot make the round trip. A
// character outside CP437, such as U+20AC, gives -1.
TEST(Cp437, ZeroShowsAsABlankAndTheBlankIsCode32) {
  char utf8[Cp437Utf8Max];
  ASSERT_EQ(1, Cp437ToUtf8(0, utf8));
  EXPECT_EQ(' ', utf8[0]);
  EXPECT_EQ(32, Cp437FromUnicode(U' '));
  EXPECT_EQ(-1, Cp437FromUnicode(0x20AC));
}

}  // namespace
