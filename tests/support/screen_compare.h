// Two installers' screens side by side, compared as a person sees them:
// the Linux installer against the Windows one under wine, or the x86-64
// one against an ARM one under qemu.
#pragma once

#include <string>
#include <vector>

#include "support/pty_harness.h"

// The same glyph in the same colours, or both blank on the same background.
// A blank shows no foreground, and which one it keeps depends on what the
// screen held before, which the timing of a run changes.
bool LookAlike(const CellView& a, const CellView& b);

// Every cell that looks different, at most a screenful, each naming the run
// it comes from.
std::string CellDifferences(const PtyProcess& expected, const PtyProcess& actual,
                            const char* expectedName, const char* actualName);

// "hidden", or "column,row".
std::string CursorOf(const PtyProcess& p);

struct ScreenStage {
  const char* name;
  std::string keys;     // typed into both
  const char* waitFor;  // text both show when the stage is drawn; null: none
};

struct ComparedRuns {
  PtyProcess& expected;
  const char* expectedName;
  PtyProcess& actual;
  const char* actualName;
  int quietMs;  // a screen counts as drawn when nothing more came for this long
  int timeoutMs;
};

// Types each stage's keys into both runs, waits until both have drawn it,
// and expects the same cells and the same cursor.
void ExpectSameScreensAtEachStage(const ComparedRuns& runs, const std::vector<ScreenStage>& stages);
