/*
 * Drives two terminal runs through the same stages and reports where their screens part. Each
 * stage's keys go to both runs, and cells and cursors are compared only after both have gone
 * quiet. The runs carry their state from one stage to the next, so the order of the stages
 * matters.
 */
#include "support/screen_compare.h"

#include <gtest/gtest.h>

#include <cstdio>

bool LookAlike(const CellView& a, const CellView& b) {
  if (a.code == ' ' && b.code == ' ') return a.bg == b.bg && a.blink == b.blink;
  return a.code == b.code && a.attribute == b.attribute;
}

std::string CellDifferences(const PtyProcess& expected, const PtyProcess& actual,
                            const char* expectedName, const char* actualName) {
  std::string out;
  int shown = 0;
  for (int row = 1; row <= TerminalRows; ++row) {
    for (int column = 1; column <= TerminalColumns; ++column) {
      const CellView a = CellAt(expected, column, row);
      const CellView b = CellAt(actual, column, row);
      if (LookAlike(a, b)) continue;
      // The 26th difference ends the list, so at most 25 are spelled out.
      if (++shown > 25) return out + "...\n";
      char line[128];
      std::snprintf(line, sizeof line, "(%d,%d): %d/%d on %s, %d/%d on %s\n", column, row, a.code,
                    a.attribute, expectedName, b.code, b.attribute, actualName);
      out += line;
    }
  }
  return out;
}

std::string CursorOf(const PtyProcess& p) {
  if (!p.screen.cursorVisible) return "hidden";
  return std::to_string(p.screen.cursorColumn) + "," + std::to_string(p.screen.cursorRow);
}

void ExpectSameScreensAtEachStage(const ComparedRuns& runs,
                                  const std::vector<ScreenStage>& stages) {
  PtyProcess& a = runs.expected;
  PtyProcess& b = runs.actual;
  for (const ScreenStage& stage : stages) {
    SCOPED_TRACE(stage.name);
    SendKeys(a, stage.keys);
    SendKeys(b, stage.keys);
    if (stage.waitFor != nullptr) {
      // A failed wait leaves the function, since later keys would reach a program that is not
      // where the stage expects it. Mismatched cells only use EXPECT, and the next stage still
      // runs.
      ASSERT_TRUE(WaitForText(a, stage.waitFor, runs.timeoutMs)) << DumpScreen(a);
      ASSERT_TRUE(WaitForText(b, stage.waitFor, runs.timeoutMs)) << DumpScreen(b);
    }
    ASSERT_TRUE(WaitForQuiet(a, runs.quietMs, runs.timeoutMs));
    ASSERT_TRUE(WaitForQuiet(b, runs.quietMs, runs.timeoutMs));
    EXPECT_EQ("", CellDifferences(a, b, runs.expectedName, runs.actualName))
        << DumpScreen(a) << DumpScreen(b);
    EXPECT_EQ(CursorOf(a), CursorOf(b));
  }
}
