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

constexpr VideoState BlankVideo() {
  VideoState v;
  for (int i = 0; i < ScreenBytes; i += 2) {
    v.memory[i] = ' ';
    v.memory[i + 1] = BlankAttribute;
  }
  return v;
}

constinit VideoState video = BlankVideo();

}  // namespace

uint8_t* const ScreenMemory = video.memory;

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
