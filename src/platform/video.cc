#include "platform/video.h"

namespace {

// Blanks in light grey on black, as the PC's text mode starts.
constexpr uint8_t BlankAttribute = 7;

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
