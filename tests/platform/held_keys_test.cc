#include "platform/held_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr DecodedKey Escape{false, 27};

DecodedKey Char(char c) {
  return DecodedKey{false, static_cast<uint8_t>(c)};
}

// What a key loop gives for `typed`, while the terminal is too small for
// the keys before `grownAt` and large enough from there on (at the end when
// grownAt is typed's length, never when it is more).
std::string Given(const std::string& typed, size_t grownAt) {
  DropHeldKeys();
  std::string given;
  for (size_t i = 0; i <= typed.size(); ++i) {
    const bool tooSmall = i < grownAt;
    DecodedKey key;
    while (TakeHeldKey(tooSmall, &key)) given += static_cast<char>(key.code);
    if (i == typed.size()) break;
    key = Char(typed[i]);
    if (PassOrHoldKey(tooSmall, key)) given += static_cast<char>(key.code);
  }
  return given;
}

TEST(HeldKeys, WaitInOrderWhileTooSmallAndEscapeGoesAtOnceAlone) {
  const struct {
    const char* typed;
    size_t grownAt;
    std::string given;
  } cases[] = {
      {"abc", 0, "abc"},          // never too small: every key at once
      {"abcd", 2, "abcd"},        // ab held, given before c
      {"ab\033cd", 9, "\033"},    // Escape drops the keys before it
      {"ab\033cd", 4, "\033cd"},  // c held after it, given once grown
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.typed << "\" grown at " << c.grownAt);
    EXPECT_EQ(c.given, Given(c.typed, c.grownAt));
  }
}

TEST(HeldKeys, ExtendedKeysAreHeldAsThemselves) {
  DropHeldKeys();
  EXPECT_FALSE(PassOrHoldKey(true, DecodedKey{true, 27}));  // scan code 27, not Escape
  DecodedKey key;
  EXPECT_FALSE(TakeHeldKey(true, &key));
  ASSERT_TRUE(TakeHeldKey(false, &key));
  EXPECT_TRUE(key.extended);
  EXPECT_EQ(27, key.code);
}

TEST(HeldKeys, KeysPastTheLimitAreDroppedAndEscapeStillActs) {
  DropHeldKeys();
  for (int i = 0; i < HeldKeysMax + 10; ++i)
    PassOrHoldKey(true, Char(static_cast<char>('a' + i % 26)));
  int count = 0;
  DecodedKey key;
  while (TakeHeldKey(false, &key)) ++count;
  EXPECT_EQ(HeldKeysMax, count);
  for (int i = 0; i < HeldKeysMax; ++i) PassOrHoldKey(true, Char('x'));
  EXPECT_TRUE(PassOrHoldKey(true, Escape));
  EXPECT_FALSE(TakeHeldKey(false, &key));
}

}  // namespace
