/*
 * Sends the same keys to a program in a pseudo-terminal and to one in DOSBox, then expects the
 * same cells and cursor from both. For each stage the keys go to both sides, ExpectSameDosScreen
 * waits for the stage's text and for both pictures to come to rest, and only then compares, since
 * a half-drawn screen would count as a difference.
 */
#include "support/dos_compare.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The key as X names it; null for a character typed as it is.
const char* KeyName(std::string_view key) {
  struct Named {
    std::string_view bytes;
    const char* name;
  };
  static const Named named[] = {
      {KeyEnter, "Return"}, {KeyEscape, "Escape"}, {KeyBackspace, "BackSpace"},
      {KeyTab, "Tab"},      {KeyUp, "Up"},         {KeyDown, "Down"},
      {KeyRight, "Right"},  {KeyLeft, "Left"},     {KeyHome, "Home"},
      {KeyEnd, "End"},      {KeyInsert, "Insert"}, {KeyDelete, "Delete"},
      {KeyCtrlC, "ctrl+c"}, {" ", "space"},
  };
  for (const Named& n : named) {
    if (n.bytes == key) return n.name;
  }
  return nullptr;
}

std::string Describe(const DosCell& cell) {
  return std::to_string(cell.code) + "/" + std::to_string(cell.fg) + "/" + std::to_string(cell.bg);
}

}  // namespace

// Gathers plain characters and types them in one call, but flushes them before each named key to
// keep the order: "ab", Enter, "c" becomes the text "ab", the key Return, the text "c".
bool SendDosKeys(DosBoxSession& session, std::string_view bytes) {
  std::string typed;
  for (std::string_view key : SplitKeys(bytes)) {
    const char* name = KeyName(key);
    if (name == nullptr) {
      typed += key;
      continue;
    }
    if (!typed.empty() && !TypeDosText(session, typed)) return false;
    typed.clear();
    if (!PressDosKeys(session, name)) return false;
  }
  return typed.empty() || TypeDosText(session, typed);
}

std::string DosCellDifferences(const DosGlyphs& glyphs, const PtyProcess& expected,
                               const DosScreen& actual, const char* expectedName) {
  std::string out;
  int shown = 0;
  for (int row = 1; row <= DosRows; ++row) {
    for (int column = 1; column <= DosColumns; ++column) {
      // CellAt counts from 1, the DOS cells from 0. The code -2 differs from the -1 of a DOS cell
      // that can't be decoded, so two unknowns never pass as equal.
      const CellView view = CellAt(expected, column, row);
      // A glyph outside code page 437 is never what a PC shows.
      const DosCell want = view.code < 0 ? DosCell{-2, 0, 0}
                                         : CanonicalCell(glyphs, static_cast<uint8_t>(view.code),
                                                         static_cast<uint8_t>(view.attribute));
      const DosCell got = actual.cells[row - 1][column - 1];
      if (want == got) continue;
      // Lists 25 differences; the next one only adds the dots and ends the search.
      if (++shown > 25) return out + "...\n";
      char line[128];
      std::snprintf(line, sizeof line, "(%d,%d): %s on %s, %s on DOS\n", column, row,
                    Describe(want).c_str(), expectedName, Describe(got).c_str());
      out += line;
    }
  }
  return out;
}

std::string DosCursorOf(const DosScreen& screen) {
  if (screen.cursorRow == 0) return "hidden";
  return std::to_string(screen.cursorColumn) + "," + std::to_string(screen.cursorRow);
}

void ExpectSameDosScreen(const DosComparedRuns& runs, const char* waitFor, DosScreen* screen) {
  PtyProcess& a = runs.expected;
  if (waitFor != nullptr) {
    // The text is awaited before the quiet: a program that has not yet reacted to its keys is
    // quiet too, with the old screen still up.
    ASSERT_TRUE(WaitForText(a, waitFor, runs.timeoutMs)) << DumpScreen(a);
    ASSERT_TRUE(WaitForDosText(runs.actual, runs.glyphs, waitFor, runs.timeoutMs, screen))
        << DumpDosScreen(*screen) << DescribeDosBox(runs.actual);
  }
  ASSERT_TRUE(WaitForQuiet(a, runs.quietMs, runs.timeoutMs));
  ASSERT_TRUE(WaitForSettledScreen(runs.actual, runs.glyphs, runs.timeoutMs, screen))
      << DescribeDosBox(runs.actual);
  // Comparing with an empty string makes a failure print the list itself. It is not fatal, so the
  // cursor is still checked.
  EXPECT_EQ("", DosCellDifferences(runs.glyphs, a, *screen, runs.expectedName))
      << DumpScreen(a) << DumpDosScreen(*screen);
  EXPECT_EQ(CursorOf(a), DosCursorOf(*screen)) << DumpScreen(a) << DumpDosScreen(*screen);
}

void ExpectSameDosScreensAtEachStage(const DosComparedRuns& runs,
                                     const std::vector<ScreenStage>& stages, DosScreen* last) {
  for (const ScreenStage& stage : stages) {
    SCOPED_TRACE(stage.name);
    SendKeys(runs.expected, stage.keys);
    ASSERT_TRUE(SendDosKeys(runs.actual, stage.keys));
    // A fatal failure leaves only the function it happens in. This check stops the loop as well,
    // so no more keys go to runs that are out of step.
    ASSERT_NO_FATAL_FAILURE(ExpectSameDosScreen(runs, stage.waitFor, last));
  }
}
