// The name rule every reader of an installer applies (payload/record_verdict.h);
// the verdicts as a whole are held against every reader in
// tests/e2e/record_verdict_test.cc.
#include "payload/record_verdict.h"

#include <gtest/gtest.h>

namespace {

TEST(IsUnsafeName, FindsParentComponentsOnly) {
  const char* const unsafe[] = {"..",      "\\..",     "..\\X", "\\A\\..\\B",
                                "\\A\\..", "\\A/../X", "/../X", "\\A\\B\\..\\..\\..\\X"};
  const char* const safe[] = {"",          ".",        "...",    "\\...\\X",
                              "\\..X",     "\\X..",    "\\.\\X", "\\A.\\B",
                              "\\A\\B..C", "\\.. \\X", "\\A\\B", "\\A\\B\\F.EXT"};
  for (const char* name : unsafe) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsUnsafeName(TextOf(name)));
  }
  for (const char* name : safe) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsUnsafeName(TextOf(name)));
  }
}

}  // namespace
