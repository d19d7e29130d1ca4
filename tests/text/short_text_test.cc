/*
 * Pins how the ShortText functions treat indexes, counts and capacities at their limits. Indexes
 * count from 1, and what does not fit is cut off at the end. Most tests run a table of cases: Text
 * builds a ShortText from a std::string, the function under test works on it, and Str turns the
 * result back for comparing. WithCapacity serves the tests that need a capacity below 255.
 */
#include "text/short_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Built from the stored length, so zero bytes inside a text are kept and bytes beyond the length
// do not show.
std::string Str(const ShortText& text) {
  return std::string(reinterpret_cast<const char*>(text.chars), text.length);
}

ShortText Text(const std::string& s) {
  return TextOfBytes(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size()));
}

// A text of the given capacity whose unused storage holds a canary byte, so a
// write past the capacity shows.
ShortText WithCapacity(const std::string& s, uint8_t capacity) {
  ShortText text;
  std::memset(text.chars, '?', sizeof text.chars);
  // The copy is not bounded by the capacity, so s must be no longer than the capacity given and
  // must fit in chars.
  std::memcpy(text.chars, s.data(), s.size());
  text.length = static_cast<uint8_t>(s.size());
  text.capacity = capacity;
  return text;
}

// 255 distinct-looking characters, so a cut at the wrong place shows.
std::string Letters(int count, char first = 'a') {
  std::string s;
  // The letters start over after 26, so Letters(28) ends in "zab". A text shifted by one place
  // differs at every letter.
  for (int i = 0; i < count; ++i) s += static_cast<char>(first + i % 26);
  return s;
}

TEST(TextOf, CutsAt255Characters) {
  std::string long_text = Letters(300);
  EXPECT_EQ(long_text.substr(0, 255), Str(TextOf(long_text.c_str())));
  EXPECT_EQ("", Str(TextOf("")));
  // The capacity is the full 255 however short the text is.
  EXPECT_EQ(255, TextOf("abc").capacity);
}

TEST(TextOfBytes, KeepsZeroBytesAndClampsCount) {
  const uint8_t bytes[] = {'A', 0, 'B', 255};
  ShortText text = TextOfBytes(bytes, 4);
  ASSERT_EQ(4, text.length);
  EXPECT_EQ(0, text.chars[1]);
  EXPECT_EQ(255, text.chars[3]);
  // A negative count is taken as 0.
  EXPECT_EQ(0, TextOfBytes(bytes, -3).length);
  std::string long_text = Letters(400);
  EXPECT_EQ(255, Text(long_text).length);
}

// A prefix is tried on both sides, since a comparison over the shorter length alone would call
// "C:" and "C:\\" equal.
TEST(TextEquals, ComparesLengthAndCharacters) {
  EXPECT_TRUE(TextEquals(TextOf("C:\\"), "C:\\"));
  EXPECT_TRUE(TextEquals(TextOf(""), ""));
  EXPECT_FALSE(TextEquals(TextOf("C:"), "C:\\"));
  EXPECT_FALSE(TextEquals(TextOf("C:\\"), "C:"));
  EXPECT_FALSE(TextEquals(TextOf("c:"), "C:"));
}

TEST(AssignText, CutsToTheDestinationsCapacity) {
  struct Case {
    std::string source;
    uint8_t capacity;
    std::string expected;
  } cases[] = {
      {"ABCDEFGHIJKL", 11, "ABCDEFGHIJK"},
      {"ABCDEFGHIJK", 11, "ABCDEFGHIJK"},
      {"ABC", 11, "ABC"},
      {"AB", 1, "A"},
      {"", 5, ""},
      {Letters(255), 255, Letters(255)},
      {Letters(255), 254, Letters(254)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.substr(0, 20) + " into " + std::to_string(c.capacity));
    ShortText destination = WithCapacity("", c.capacity);
    AssignText(destination, Text(c.source));
    EXPECT_EQ(c.expected, Str(destination));
    EXPECT_EQ(c.capacity, destination.capacity);
    if (c.capacity < ShortTextMax) {
      // With capacity 1, "AB" must leave chars[1] as the canary; a 'B' there would mean that the
      // copy went one byte too far.
      EXPECT_EQ('?', destination.chars[c.capacity]);
    }
  }
}

// Source and destination are the same object here, so nothing may be cleared before it is read.
TEST(AssignText, FromItselfKeepsTheText) {
  ShortText text = TextOf("C:\\GAMES");
  AssignText(text, text);
  EXPECT_EQ("C:\\GAMES", Str(text));
}

// Two texts of 200 characters keep the whole first one and 55 characters of the second.
TEST(ConcatText, CutsAt255Characters) {
  struct Case {
    std::string a, b, expected;
  } cases[] = {
      {"C:", "\\", "C:\\"},
      {"", "", ""},
      {"", "AB", "AB"},
      {Letters(200), Letters(200, 'A'), (Letters(200) + Letters(200, 'A')).substr(0, 255)},
      {Letters(255), "X", Letters(255)},
      {Letters(254), "XY", Letters(254) + "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.substr(0, 10) + " + " + c.b.substr(0, 10));
    ShortText joined = ConcatText(Text(c.a), Text(c.b));
    EXPECT_EQ(c.expected, Str(joined));
    EXPECT_EQ(255, joined.capacity);
  }
}

// An index below 1 becomes 1 and the count stays whole, so 0 with count 2 gives "AB", not "A". In
// the last case the index moves to 1, and 1 + 32767 is one more than an int16_t holds.
TEST(SubText, ClampsIndexAndCount) {
  struct Case {
    int16_t index, count;
    std::string expected;
  } cases[] = {
      {2, 3, "BCD"},
      {1, 6, "ABCDEF"},
      {3, 100, "CDEF"},
      {6, 1, "F"},
      {1, 0, ""},
      {7, 1, ""},
      {300, 1, ""},
      {3, -1, ""},
      {0, 2, "AB"},
      {-5, 2, "AB"},
      {-32768, 32767, "ABCDEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("index " + std::to_string(c.index) + " count " + std::to_string(c.count));
    EXPECT_EQ(c.expected, Str(SubText(TextOf("ABCDEF"), c.index, c.count)));
  }
}

// FindText gives 0 when there is no colon, which becomes a count of 0. In "C:\\X" it gives 2, so
// the piece ends with the colon.
TEST(SubText, UpToAColonThatIsNotThereIsEmpty) {
  ShortText colon = TextOf(":");
  EXPECT_EQ("", Str(SubText(TextOf("GAMES"), 1, FindText(colon, TextOf("GAMES")))));
  EXPECT_EQ("C:", Str(SubText(TextOf("C:\\X"), 1, FindText(colon, TextOf("C:\\X")))));
}

// The index is clamped as in SubText, so 0 with count 2 removes "AB". A count below 1 or an index
// past the end removes nothing.
TEST(DeleteText, ClampsIndexAndCount) {
  struct Case {
    int16_t index, count;
    std::string expected;
  } cases[] = {
      {2, 2, "ADEF"},    {6, 1, "ABCDE"},  {3, 100, "AB"},     {1, 6, ""},     {1, 0, "ABCDEF"},
      {1, -1, "ABCDEF"}, {7, 1, "ABCDEF"}, {300, 1, "ABCDEF"}, {0, 2, "CDEF"}, {-3, 1, "BCDEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("index " + std::to_string(c.index) + " count " + std::to_string(c.count));
    ShortText text = TextOf("ABCDEF");
    DeleteText(text, c.index, c.count);
    EXPECT_EQ(c.expected, Str(text));
  }
}

TEST(DeleteText, IndexPast255ChangesNothingInAFullText) {
  std::string full = Letters(255);
  ShortText text = Text(full);
  // 256 kept in a single byte would turn into 0, be clamped to 1 and cost the text its first
  // letter.
  DeleteText(text, 256, 1);
  EXPECT_EQ(full, Str(text));
  DeleteText(text, 255, 5);
  EXPECT_EQ(full.substr(0, 254), Str(text));
}

// An index of the length plus 1 appends, and larger ones do the same. When the result is too long,
// the tail is lost: 10 letters put before 250 push out the last 5.
TEST(InsertText, ClampsIndexAndCutsTo255) {
  struct Case {
    std::string source, text;
    int16_t index;
    std::string expected;
  } cases[] = {
      {"X", "ABC", 1, "XABC"},
      {"X", "ABC", 2, "AXBC"},
      {"X", "ABC", 4, "ABCX"},
      {"X", "ABC", 0, "XABC"},
      {"X", "ABC", -100, "XABC"},
      {"X", "ABC", 99, "ABCX"},
      {"X", "", 1, "X"},
      {"", "ABC", 2, "ABC"},
      {Letters(10, 'A'), Letters(250), 1, (Letters(10, 'A') + Letters(250)).substr(0, 255)},
      {"XY", Letters(254), 255, Letters(254) + "X"},
      {"X", Letters(255), 256, Letters(255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.substr(0, 10) + " into " + c.text.substr(0, 10) + " at " +
                 std::to_string(c.index));
    ShortText text = Text(c.text);
    InsertText(Text(c.source), text, c.index);
    EXPECT_EQ(c.expected, Str(text));
  }
}

TEST(InsertText, CutsToTheTextsCapacity) {
  ShortText text = WithCapacity("ABCD", 5);
  // The whole result would be "AXYBCD", six characters for a capacity of 5, so the 'D' is dropped.
  InsertText(TextOf("XY"), text, 2);
  EXPECT_EQ("AXYBC", Str(text));
  EXPECT_EQ('?', text.chars[5]);
  EXPECT_EQ(5, text.capacity);
}

// The source is the text being changed: moving its tail to make room must not alter the characters
// still to be inserted. "A", then "AB", then "B" is the result.
TEST(InsertText, OfTheTextIntoItself) {
  ShortText text = TextOf("AB");
  InsertText(text, text, 2);
  EXPECT_EQ("AABB", Str(text));
}

// An empty pattern gives 0, the same as not found, where std::string::find would report a match at
// the start.
TEST(FindText, GivesTheLeftmostIndexOrZero) {
  struct Case {
    std::string pattern, text;
    int16_t expected;
  } cases[] = {
      {"A", "ABC", 1},     {"C", "ABC", 3},
      {"BC", "ABC", 2},    {"ABC", "ABC", 1},
      {"AB", "XABAB", 2},  {"aa", "baaa", 2},
      {"", "ABC", 0},      {"", "", 0},
      {"ABCD", "ABC", 0},  {"X", "ABC", 0},
      {"a", "A", 0},       {"A", "", 0},
      {"CB", "ABCABC", 0}, {Letters(255), Letters(255), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern.substr(0, 10) + " in " + c.text.substr(0, 10));
    EXPECT_EQ(c.expected, FindText(Text(c.pattern), Text(c.text)));
  }
}

TEST(CharText, HoldsOneCharacter) {
  // The values are ints so that 0 and 255 compare and print as numbers. Zero is a character like
  // the others and gives length 1.
  for (int c : {0, int{'\\'}, 176, 255}) {
    SCOPED_TRACE(c);
    ShortText text = CharText(static_cast<uint8_t>(c));
    ASSERT_EQ(1, text.length);
    EXPECT_EQ(c, text.chars[0]);
  }
}

}  // namespace
