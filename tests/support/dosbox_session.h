// A DOS program run in DOSBox as a person runs it: DOSBox in a window of its
// own X server (Xvfb, on a free display, its screen exactly DOSBox's window),
// keys typed into that window with xdotool, the text screen read back from
// the X server's framebuffer file as cells (dos_screen.h).
//
// A generated dosbox.conf fixes the machine (an S3 VGA card: 8x16 text
// cells, 640x400 pixels), the output (an SDL surface without scaling) and a
// fixed number of cycles per millisecond, so that the program's own timing
// is the same however busy the host is. Its autoexec mounts the test's folder
// as C: and the session's own as D:, and runs D:\RUN.BAT: the command on C:,
// then its exit code into D:\RC.TXT, then (when asked) a wait for a key
// that leaves the command's last screen as it is, then DOSBox ends. DOSBox 0.74 has no
// %ERRORLEVEL%, and a redirection inside a false IF still empties its file,
// so the batch tests IF ERRORLEVEL from 255 down and jumps to one ECHO per
// code.
#pragma once

#include <functional>
#include <string>

#include "support/dos_screen.h"

struct DosBoxSetup {
  std::string driveC;   // host folder mounted as C:, the current drive
  std::string command;  // run on C:, such as "SETUP.EXE" or "CALIB.COM /X"
  int cycles = 30000;   // instructions per emulated millisecond
  // When not empty, a host folder mounted as E:, a CD-ROM drive: DOS refuses
  // every write to it.
  std::string readOnlyDriveE;
  // After the command the screen stays as the command left it, until a key,
  // so that a test can read its last screen; the exit code is written before.
  bool holdScreen = false;
};

// Move-only; going out of scope ends DOSBox and the X server and removes the
// session's folder, so a failed assertion leaves nothing behind.
struct DosBoxSession {
  int xvfbPid = -1;
  int dosboxPid = -1;
  int display = -1;
  int displayLock = -1;    // the session's hold on its display
  std::string dir;         // conf, framebuffer, logs, drive D:
  std::string window;      // DOSBox's window, as xdotool names it
  std::string startError;  // empty when both started and the window is there
  bool exited = false;     // DOSBox ended and was reaped

  DosBoxSession() = default;
  DosBoxSession(DosBoxSession&& other) noexcept;
  DosBoxSession& operator=(DosBoxSession&& other) noexcept;
  DosBoxSession(const DosBoxSession&) = delete;
  DosBoxSession& operator=(const DosBoxSession&) = delete;
  ~DosBoxSession();
};

// Starts the X server and DOSBox and waits for DOSBox's window.
DosBoxSession StartDosBox(const DosBoxSetup& setup);
// Ends whatever still runs, reaps it and removes the session's folder. Safe
// to call twice.
void StopDosBox(DosBoxSession& session);

// Types text as keys, one after the other.
bool TypeDosText(DosBoxSession& session, const std::string& text);
// Presses keys named as X names them, separated by blanks: "Return",
// "Escape", "Up", "Down", "Left", "Right", "BackSpace", "y", "n", "space".
bool PressDosKeys(DosBoxSession& session, const std::string& keys);

// The screen as the X server shows it now.
bool ReadDosFrame(const DosBoxSession& session, DosFrame* frame, std::string* error);

// Reads the screen until done holds for it; *frame is the last one read.
bool WaitForDosFrame(DosBoxSession& session, const std::function<bool(const DosFrame&)>& done,
                     int timeoutMs, DosFrame* frame);
// Waits until the screen has not changed over a run of polls (the blinking
// cursor aside, which gives the screen's cursor position), then decodes it.
bool WaitForSettledScreen(DosBoxSession& session, const DosGlyphs& glyphs, int timeoutMs,
                          DosScreen* screen);
// Waits until a settled screen satisfies done; *screen is the last one read.
bool WaitForDosScreen(DosBoxSession& session, const DosGlyphs& glyphs,
                      const std::function<bool(const DosScreen&)>& done, int timeoutMs,
                      DosScreen* screen);
// Waits until a settled screen shows text (code page 437 bytes) in a row.
bool WaitForDosText(DosBoxSession& session, const DosGlyphs& glyphs, const std::string& text,
                    int timeoutMs, DosScreen* screen);

// Waits for DOSBox to end, as the batch ends it after the command.
bool WaitForDosBoxExit(DosBoxSession& session, int timeoutMs);
// The command's exit code as the batch wrote it; -1 when it wrote none.
int DosExitCode(const DosBoxSession& session);
// Waits until the batch has written the exit code (the command has ended).
bool WaitForDosExitCode(DosBoxSession& session, int timeoutMs, int* code);

// How the session stands and the tails of DOSBox's and Xvfb's logs, for a
// failure message.
std::string DescribeDosBox(const DosBoxSession& session);
