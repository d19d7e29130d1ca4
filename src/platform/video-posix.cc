// The presenter: shows the text memory on a terminal's main screen (never the
// alternate screen, so the last picture stays when the program ends).
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/terminal_frame.h"
#include "platform/video.h"

namespace {

// About 60 presents a second while writes go on.
constexpr uint64_t PresentIntervalMicroseconds = 1000000 / 60;

struct Presenter {
  int fd = -1;  // -1: not started, nothing is sent
  TerminalSize size;
  ShownFrame shown;
  bool everPresented = false;
  bool writtenSinceStart = false;
  uint64_t lastPresentTime = 0;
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

// Partial writes are resumed; a full non-blocking descriptor is waited for.
// Other errors (the terminal went away) drop the rest of the frame.
void WriteAll(int fd, const char* bytes, int count) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<int>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return;
    }
  }
}

void UpdateSignalReset() {
  signalResetLength = 0;
  int n = RenderStopSequence(presenter.size, signalReset);
  signalResetFd = presenter.fd;
  signalResetLength = n;
}

}  // namespace

void StartPresenter(int outputFd) {
  presenter.fd = outputFd;
  presenter.size = QueryTerminalSize(outputFd);
  presenter.shown = ShownFrame{};
  presenter.everPresented = false;
  presenter.writtenSinceStart = false;
  presenter.lastPresentTime = 0;
  resized = 0;
  continued = 0;
}

void NoteScreenWritten() {
  if (presenter.fd < 0) return;
  presenter.writtenSinceStart = true;
  if (MonotonicMicroseconds() - presenter.lastPresentTime >= PresentIntervalMicroseconds) {
    PresentScreen();
  }
}

void PresentScreen() {
  if (presenter.fd < 0) return;
  if (continued) {
    // The reset before the suspend showed the cursor.
    continued = 0;
    presenter.shown.cursorShown = true;
  }
  if (resized) {
    resized = 0;
    presenter.size = QueryTerminalSize(presenter.fd);
    presenter.shown.valid = false;
  }
  FrameCursor cursor{HardwareCursorColumn(), HardwareCursorRow(), HardwareCursorHidden()};
  int n = RenderFrame(ScreenMemory, cursor, presenter.size, presenter.shown, presenter.frame);
  WriteAll(presenter.fd, presenter.frame, n);
  presenter.everPresented = true;
  presenter.lastPresentTime = MonotonicMicroseconds();
  UpdateSignalReset();
}

void StopPresenter() {
  if (presenter.fd < 0) return;
  if (presenter.everPresented || presenter.writtenSinceStart) {
    PresentScreen();
    int n = RenderStopSequence(presenter.size, presenter.frame);
    WriteAll(presenter.fd, presenter.frame, n);
  }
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
  if (n > 0) {
    ssize_t ignored = write(signalResetFd, signalReset, n);
    (void)ignored;
  }
}
