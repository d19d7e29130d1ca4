// The licence as zerith-pack stores it: code page 437, LF line ends, tabs as
// blanks.
#include "pack/settings_writer.h"

#include <gtest/gtest.h>

namespace {

TEST(LicenceFromUtf8, StoresCodePage437WithLfLineEndsAndTabsAsBlanks) {
  const struct {
    std::string utf8;
    std::string stored;
  } cases[] = {
      {"a\r\nb\rc\nd", "a\nb\nc\nd"},
      {"\xef\xbb\xbfStart", "Start"},  // a byte order mark is no character
      {"x\xef\xbb\xbf", ""},           // ... but only at the start
      {"\tA\n1234567\tB\n12345678\tC", "        A\n1234567 B\n12345678        C"},
      {"\xc3\xbc \xe2\x94\x80 \xc2\xbd", "\x81 \xc4 \xab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string stored, error;
    const bool converted = LicenceFromUtf8(c.utf8, &stored, &error);
    if (c.stored.empty()) {
      EXPECT_FALSE(converted);
      EXPECT_EQ("the licence, line 1, column 2: U+FEFF has no code page 437 character", error);
      continue;
    }
    EXPECT_TRUE(converted) << error;
    EXPECT_EQ(c.stored, stored);
  }
}

}  // namespace
