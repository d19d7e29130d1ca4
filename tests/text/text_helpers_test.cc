/*
 * Checks the helpers built on ShortText: repeating, appending, counting, padding, number
 * conversion and the trailing backslash. Each table goes through Text and Str, and many of its
 * cases sit at the limit of 255 characters, where a result is cut or left as it was.
 */
#include "text/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string Str(const ShortText& text) {
  return std::string(reinterpret_cast<const char*>(text.chars), text.length);
}

ShortText Text(const std::string& s) {
  return TextOfBytes(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size()));
}

std::string Letters(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST(RepeatChar, GivesNCopies) {
  // 176 is 0xb0, a value above 127, so the count and the character must not be swapped or
  // sign-extended.
  EXPECT_EQ(std::string(60, '\xb0'), Str(RepeatChar(176, 60)));
  EXPECT_EQ("", Str(RepeatChar('x', 0)));
  EXPECT_EQ(std::string(255, ' '), Str(RepeatChar(' ', 255)));
}

// 250 characters leave room for five more, so of ten digits "01234" is kept.
TEST(AppendText, CutsAt255AndLeavesAFullTextAlone) {
  struct Case {
    std::string destination, text, expected;
  } cases[] = {
      {"C:", "\\GAMES", "C:\\GAMES"},
      {"", "", ""},
      {Letters(250), "0123456789", Letters(250) + "01234"},
      {Letters(255), "X", Letters(255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination.substr(0, 10) + " + " + c.text);
    ShortText destination = Text(c.destination);
    AppendText(destination, Text(c.text));
    EXPECT_EQ(c.expected, Str(destination));
  }
}

// Each match is taken out and the search begins again on what is left: "aaa" becomes "a" and
// counts 1. An empty pattern counts 0.
TEST(CountOccurrences, RestartsAfterEveryRemoval) {
  struct Case {
    std::string text, pattern;
    int32_t expected;
  } cases[] = {
      {"aaaa", "aa", 2},
      {"aaa", "aa", 1},
      // Removing the middle "@X" joins the outer @ and X into a new one.
      {"@@XX", "@X", 2},
      {"@@@XXX", "@X", 3},
      {"@X@X@X", "@X", 3},
      {"abab", "ab", 2},
      {"aabb", "ab", 2},
      {"xyz", "ab", 0},
      {"", "a", 0},
      {"abc", "", 0},
      {"", "", 0},
      {std::string(255, 'a'), "a", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " in " + c.text.substr(0, 20));
    EXPECT_EQ(c.expected, CountOccurrences(Text(c.text), Text(c.pattern)));
  }
}

// The resulting length is the width plus four for each "@X" code, at most 255. The question has 43
// characters, so width 60 adds 17 blanks. With two codes width 250 would need 258 and is cut to
// 255; the "@X" at the very end counts as a code although nothing follows it.
TEST(PadToWidth, PadsOrCutsToWidthPlusColourCodes) {
  const std::string question = "Directory does not exist! create it? [Y/n] ";
  struct Case {
    std::string text;
    uint8_t width;
    std::string expected;
  } cases[] = {
      {question, 60, question + std::string(17, ' ')},
      {"ABCDEF", 4, "ABCD"},
      {"ABC", 3, "ABC"},
      {"AB", 5, "AB   "},
      {"", 0, ""},
      {"", 255, std::string(255, ' ')},
      // A colour code takes four characters but no column.
      {"@XabCD", 3, "@XabCD "},
      {"@X1F" + std::string("ABC"), 3, "@X1FABC"},
      {"@X1F@X0E", 0, "@X1F@X0E"},
      {"@X" + Letters(20) + "@X", 250,
       ("@X" + Letters(20) + "@X" + std::string(255, ' ')).substr(0, 255)},
      {Letters(255), 255, Letters(255)},
      {Letters(255), 10, Letters(10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20) + " to " + std::to_string(c.width));
    ShortText padded = PadToWidth(Text(c.text), c.width);
    EXPECT_EQ(c.expected, Str(padded));
  }
}

// The smallest value is a case of its own because its magnitude, 2147483648, does not fit in an
// int32_t.
TEST(LongToText, WritesDecimalDigits) {
  struct Case {
    int32_t n;
    std::string expected;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {100, "100"},
      {-5, "-5"},
      {-10, "-10"},
      {2147483647, "2147483647"},
      {INT32_MIN, "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(c.expected, Str(LongToText(c.n)));
  }
}

// An empty path stays empty, since a lone backslash would mean the root. Two backslashes at the
// end are left as they are.
TEST(WithTrailingBackslash, AddsOneUnlessPresentOrFull) {
  struct Case {
    std::string path, expected;
  } cases[] = {
      {"", ""},
      {"C:", "C:\\"},
      {"C:\\", "C:\\"},
      {"C:\\GAMES", "C:\\GAMES\\"},
      {"C:\\GAMES\\\\", "C:\\GAMES\\\\"},
      {"\\", "\\"},
      {Letters(254), Letters(254) + "\\"},
      {Letters(255), Letters(255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 20));
    EXPECT_EQ(c.expected, Str(WithTrailingBackslash(Text(c.path))));
  }
}

}  // namespace
