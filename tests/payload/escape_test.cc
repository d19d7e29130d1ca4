#include "payload/escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Escape(const std::string& bytes, size_t (*escape)(const uint8_t*, size_t, char*)) {
  std::vector<char> out(EscapedPerByte * bytes.size() + 1, '#');
  const size_t length =
      escape(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data());
  EXPECT_EQ(0, out[length]);
  return std::string(out.data(), length);
}

bool HoldsControl(const std::string& bytes) {
  return HoldsControlCharacter(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(EscapeName, ShowsPrintableUtf8AndEscapesEverythingElse) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"\\BIN\\TOOL.EXE", "\\BIN\\TOOL.EXE"},
      {"", ""},
      {"\\\x1b[2J\\EVIL", "\\\\x1b[2J\\EVIL"},  // the backslash before ESC stays
      {"a\nb\tc\x7f", "a\\x0ab\\x09c\\x7f"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      // A backslash before "x" would read as an escape.
      {"\\x64\\lib", "\\x5cx64\\lib"},
      {"\\x", "\\x5cx"},
      {"\\X64", "\\X64"},
      {"caf\xc3\xa9 \xe2\x98\xba \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x98\xba \xf0\x9f\x98\x80"},
      // U+00A0 is the first character past the C1 controls.
      {"\xc2\xa0", "\xc2\xa0"},
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},  // C1 CSI in UTF-8
      {"\x9b"
       "31m",
       "\\x9b31m"},  // C1 CSI as one byte
      {"Latin-1 caf\xe9", "Latin-1 caf\\xe9"},
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong "/"
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xe2\x98", "\\xe2\\x98"},                    // cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(c.shown, Escape(c.name, EscapeName));
  }
}

TEST(EscapeTitle, ShowsCodePage437GlyphsAndEscapesControlCodes) {
  const struct {
    std::string codes;
    std::string shown;
  } cases[] = {
      {"Demo 1.0", "Demo 1.0"},
      {"Caf\x82 \xab", "Caf\xc3\xa9 \xc2\xbd"},
      {"\xc9\xcd\xbb", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"\x01 smile \x7f", "\\x01 smile \\x7f"},
      {"C:\\xtra", "C:\\x5cxtra"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(c.shown, Escape(c.codes, EscapeTitle));
  }
  // The longest form of any byte fits the room the header promises.
  std::string every;
  for (int code = 0; code < 256; ++code) every += static_cast<char>(code);
  EXPECT_LE(Escape(every, EscapeTitle).size(), EscapedPerByte * every.size());
  EXPECT_LE(Escape(every, EscapeName).size(), EscapedPerByte * every.size());
}

TEST(HoldsControlCharacter, FindsC0DelAndC1InEitherForm) {
  const struct {
    std::string name;
    bool control;
  } cases[] = {
      {"PLAIN.TXT", false}, {"caf\xc3\xa9", false}, {"Latin-1 caf\xe9", false}, {"\xc2\xa0", false},
      {"a\nb", true},       {"\x1b[31m", true},     {"del\x7f", true},          {"\xc2\x85", true},
      {"\x9b", true},       {"\xe9\x85", true},  // a Latin-1 byte, then C1 NEL as one byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.control, HoldsControl(c.name));
  }
}

}  // namespace
