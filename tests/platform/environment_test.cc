/*
 * Checks the lookup of environment variables, first on single "name=value" entries and then on the
 * process's real environment. An entry matches only when the whole name is followed by the equals
 * sign.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/environment-posix.h"

namespace {

TEST(ValueOfVariable, MatchesTheWholeNameBeforeTheEquals) {
  struct Case {
    const char* entry;
    const char* name;
    const char* value;  // null: not that variable
  } cases[] = {
      {"LANG=C.UTF-8", "LANG", "C.UTF-8"},
      {"LANG=", "LANG", ""},
      {"LANGUAGE=en", "LANG", nullptr},
      {"LAN=x", "LANG", nullptr},
      {"LANG", "LANG", nullptr},
      {"lang=C", "LANG", nullptr},
      {"ZERITH_INSTALLER=/a=b", "ZERITH_INSTALLER", "/a=b"},
  };
  // An empty value is a pointer to "", distinct from null for no match. Only the first equals sign
  // separates, so "/a=b" stays whole.
  for (const Case& c : cases) {
    const char* value = ValueOfVariable(c.entry, c.name);
    if (c.value == nullptr) {
      EXPECT_EQ(nullptr, value) << c.entry;
    } else {
      ASSERT_NE(nullptr, value) << c.entry;
      EXPECT_STREQ(c.value, value) << c.entry;
    }
  }
}

TEST(HostVariable, ReadsTheEnvironmentAsGetenvDoes) {
  setenv("ZERITH_TEST_VARIABLE", "one", 1);
  setenv("ZERITH_TEST_VARIABLE_LONGER", "two", 1);
  ASSERT_NE(nullptr, HostVariable("ZERITH_TEST_VARIABLE"));
  EXPECT_STREQ("one", HostVariable("ZERITH_TEST_VARIABLE"));
  EXPECT_STREQ("two", HostVariable("ZERITH_TEST_VARIABLE_LONGER"));
  unsetenv("ZERITH_TEST_VARIABLE");
  // The longer variable is still set here, so null shows that its shared beginning does not match.
  EXPECT_EQ(nullptr, HostVariable("ZERITH_TEST_VARIABLE"));
  EXPECT_EQ(nullptr, HostVariable("ZERITH_TEST_VARIABLE_"));
  unsetenv("ZERITH_TEST_VARIABLE_LONGER");
}

}  // namespace
