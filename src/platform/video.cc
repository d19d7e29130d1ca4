#include "platform/video.h"

#include "platform/clock.h"
#include "platform/presenter.h"
#include "platform/terminal_size.h"

namespace {

// Blanks in light grey on black, as the PC's text mode starts.
constexpr uint8_t BlankAttribute = 7;
// About 60 presents a second while writes go on.
constexpr uint64_t PresentIntervalMicroseconds = 1000000 / 60;

struct VideoState {
  uint8_t memory[ScreenBytes] = {};
  uint8_t cursorColumn = 0, cursorRow = 0;
  // The BIOS default underline cursor on scan lines 6 to 7.
  uint8_t cursorStart = 6, cursorEnd = 7;
};

// The memory is blanked when the program starts rather than stored blank in
// the stub file, where it would take 4000 bytes of every installer. Before
// every other initialiser, so nothing sees it unblanked.
struct BlankedVideo {
  VideoState state;
  BlankedVideo() {
    for (int i = 0; i < ScreenBytes; i += 2) {
      state.memory[i] = ' ';
      state.memory[i + 1] = BlankAttribute;
    }
  }
};

[[gnu::init_priority(101)]] BlankedVideo blanked;
VideoState& video = blanked.state;

struct PresentState {
  bool started = false;
  // The terminal is too small and shows the message instead of the picture.
  bool messageShown = false;
  bool everPresented = false;
  bool writtenSinceStart = false;
  uint64_t lastPresentTime = 0;
};

PresentState present;

// A terminal too small for the screens shows the message, except at the
// ending: then the last picture is left as far as it fits.
void Present(bool ending) {
  if (!present.started) return;
  TerminalSize size;
  bool redraw = false;
  if (!QueryPresentSize(&size, &redraw)) return;
  if (redraw) present.messageShown = false;
  if (TerminalTooSmall(size) && !ending) {
    if (!present.messageShown) DrawTooSmallMessage();
    present.messageShown = true;
  } else {
    DrawPicture();
    present.messageShown = false;
  }
  present.everPresented = true;
  present.lastPresentTime = MonotonicMicroseconds();
  NotePresented();
}

}  // namespace

uint8_t* const ScreenMemory = blanked.state.memory;

uint8_t VideoActivePage() {
  return 0;
}

void SetCursor(uint8_t column, uint8_t row) {
  video.cursorColumn = static_cast<uint8_t>(column - 1);
  video.cursorRow = static_cast<uint8_t>(row - 1);
}

uint8_t HardwareCursorColumn() {
  return video.cursorColumn;
}

uint8_t HardwareCursorRow() {
  return video.cursorRow;
}

void SetCursorShape(uint8_t endLine, uint8_t startLine) {
  video.cursorStart = startLine;
  video.cursorEnd = endLine;
}

bool HardwareCursorHidden() {
  return (video.cursorStart & 0x20) != 0;
}

void StartPresenter(int outputFd) {
  present = PresentState{};
  present.started = OpenHostPresenter(outputFd);
}

void NoteScreenWritten() {
  if (!present.started) return;
  present.writtenSinceStart = true;
  if (MonotonicMicroseconds() - present.lastPresentTime >= PresentIntervalMicroseconds) {
    PresentScreen();
  }
}

void PresentScreen() {
  Present(false);
}

bool TerminalTooSmallNow() {
  return present.started && present.messageShown;
}

void StopPresenter() {
  if (!present.started) return;
  if (present.everPresented || present.writtenSinceStart) {
    // The last picture stays, cut to the terminal if it is too small for
    // all of it: the closing lines at its top fit almost any terminal.
    Present(true);
    LeaveLastPicture();
  }
  CloseHostPresenter();
  present.started = false;
}
