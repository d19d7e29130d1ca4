// A DOS installer's screens in DOSBox against the Linux installer's in a
// pseudo-terminal, compared cell by cell as a person sees them: each Linux
// cell is taken to the form a decoded DOS cell has (CanonicalCell), so that
// cells that look alike on a PC screen compare equal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/dos_screen.h"
#include "support/dosbox_session.h"
#include "support/pty_harness.h"
#include "support/screen_compare.h"

// Types keys given as a terminal sends them (pty_harness.h's Key* constants
// and plain characters) into DOSBox as the same keys of a PC keyboard.
bool SendDosKeys(DosBoxSession& session, std::string_view bytes);

// The cells of rows 1 to 25 that look different, at most a screenful.
std::string DosCellDifferences(const DosGlyphs& glyphs, const PtyProcess& expected,
                               const DosScreen& actual, const char* expectedName);

// "hidden" (or not seen blinking), or "column,row".
std::string DosCursorOf(const DosScreen& screen);

struct DosComparedRuns {
  PtyProcess& expected;
  const char* expectedName;
  DosBoxSession& actual;
  const DosGlyphs& glyphs;
  int quietMs;  // the Linux screen counts as drawn when nothing more came for this long
  int timeoutMs;
};

// Types each stage's keys into both runs, waits until both have drawn it
// (the DOS screen settled), and expects the same cells and the same cursor.
// *last is the DOS screen of the last stage.
void ExpectSameDosScreensAtEachStage(const DosComparedRuns& runs,
                                     const std::vector<ScreenStage>& stages, DosScreen* last);
// The same for the screens both show now, after their last keys.
void ExpectSameDosScreen(const DosComparedRuns& runs, const char* waitFor, DosScreen* screen);
