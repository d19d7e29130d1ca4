// The presenter: shows the text memory on a terminal's main screen (never the
// alternate screen, so the last picture stays when the program ends).
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/charset.h"
#include "platform/environment-posix.h"
#include "platform/messages.h"
#include "platform/presenter.h"
#include "platform/stop_message.h"
#include "platform/terminal_frame.h"
#include "platform/video.h"
#include "platform/write_all.h"

namespace {

uint8_t spareScreen[ScreenBytes];

}  // namespace

uint8_t* const SpareScreen = spareScreen;

namespace {

struct Presenter {
  int fd = -1;  // -1: not started, nothing is sent
  TerminalSize size;
  ShownFrame shown;
  char frame[FrameBytesMax];
};

Presenter presenter;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;

// What a signal handler writes to leave the terminal usable; kept current by
// every present so the handler needs nothing but write().
char signalReset[StopSequenceMax];
volatile sig_atomic_t signalResetLength = 0;
volatile sig_atomic_t signalResetFd = -1;

TerminalSize QueryTerminalSize(int fd) {
  TerminalSize size;
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    size.rows = ws.ws_row;
    size.columns = ws.ws_col;
  }
  return size;
}

int ShownTextRows() {
  if (TerminalTooSmallNow()) return TooSmallMessageBottom(presenter.size);
  return TextRows(presenter.shown.cells, presenter.size);
}

// The whole terminal black, in as many writes as its size needs.
void Blackout(bool aroundPicture) {
  int row = 0;
  do {
    int n = RenderBlackout(presenter.size, aroundPicture, &row, presenter.shown, presenter.frame,
                           FrameBytesMax);
    WriteAll(presenter.fd, presenter.frame, n);
  } while (row < presenter.size.rows);
}

}  // namespace

bool OpenHostPresenter(int outputFd) {
  presenter.fd = outputFd;
  presenter.size = QueryTerminalSize(outputFd);
  presenter.shown = ShownFrame{};
  presenter.shown.charset = CharsetOfEnvironment();
  resized = 0;
  continued = 0;
  // A signal during the first blackout or frame still finds a reset.
  NotePresented();
  return true;
}

bool QueryPresentSize(TerminalSize* size, bool* redraw) {
  if (continued) {
    // The reset before the suspend showed the cursor.
    continued = 0;
    presenter.shown.cursorShown = true;
  }
  if (resized) {
    resized = 0;
    presenter.size = QueryTerminalSize(presenter.fd);
    presenter.shown.valid = false;
    *redraw = true;
  }
  *size = presenter.size;
  return true;
}

void DrawTooSmallMessage() {
  Blackout(false);
  WriteAll(presenter.fd, presenter.frame,
           RenderTooSmallMessage(presenter.size, presenter.shown, presenter.frame));
}

void DrawPicture() {
  if (!presenter.shown.valid) Blackout(true);
  FrameCursor cursor{HardwareCursorColumn(), HardwareCursorRow(), HardwareCursorHidden()};
  int n = RenderFrame(ScreenMemory, cursor, presenter.size, presenter.shown, presenter.frame);
  // The reset for the frame being written: a signal may cut its write short.
  NotePresented();
  WriteAll(presenter.fd, presenter.frame, n);
}

void NotePresented() {
  signalResetLength = 0;
  int n = RenderStopSequence(ShownTextRows(), presenter.size, signalReset);
  signalResetFd = presenter.fd;
  signalResetLength = n;
}

void LeaveLastPicture() {
  int n = RenderStopSequence(ShownTextRows(), presenter.size, presenter.frame);
  WriteAll(presenter.fd, presenter.frame, n);
}

void CloseHostPresenter() {
  signalResetLength = 0;
  presenter.fd = -1;
}

void NoteTerminalResized() {
  resized = 1;
}

void NoteTerminalContinued() {
  continued = 1;
  resized = 1;
}

void ResetTerminalAfterSignal() {
  int n = signalResetLength;
  if (n > 0) WriteAll(signalResetFd, signalReset, n);
}

bool TerminalCanShowScreens(int inputFd, int outputFd) {
  if (isatty(outputFd) == 1) {
    const char* term = HostVariable("TERM");
    return term == nullptr || strcmp(term, "dumb") != 0;
  }
  // Keys from a person and the picture elsewhere: nobody sees what the keys
  // do. Two pipes are a script, which needs no picture.
  return isatty(inputFd) != 1;
}

void ReportScreensCannotShow(int errorFd) {
  const char* name = ProgramName();
  WriteAll(errorFd, name, strlen(name));
  WriteAll(errorFd, ScreensCannotShowText, sizeof ScreensCannotShowText - 1);
  WriteAll(errorFd, "\n", 1);
}
