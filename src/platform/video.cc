#include "platform/video.h"

namespace {

// Blanks in light grey on black, as the PC's text mode starts.
constexpr uint8_t BlankAttribute = 7;

struct VideoState {
  uint8_t memory[TextScreenBytes] = {};
  uint8_t cursorColumn = 0, cursorRow = 0;
  // The BIOS default underline cursor on scan lines 6 to 7.
  uint8_t cursorStart = 6, cursorEnd = 7;
};

constexpr VideoState BlankVideo() {
  VideoState v;
  for (int i = 0; i < TextScreenBytes; i += 2) {
    v.memory[i] = ' ';
    v.memory[i + 1] = BlankAttribute;
  }
  return v;
}

constinit VideoState video = BlankVideo();

}  // namespace

uint8_t* TextMemory() {
  return video.memory;
}

uint8_t VideoActivePage() {
  return 0;
}

void SetHardwareCursor(uint8_t column, uint8_t row) {
  video.cursorColumn = column;
  video.cursorRow = row;
}

uint8_t HardwareCursorColumn() {
  return video.cursorColumn;
}

uint8_t HardwareCursorRow() {
  return video.cursorRow;
}

void SetHardwareCursorType(uint8_t startLine, uint8_t endLine) {
  video.cursorStart = startLine;
  video.cursorEnd = endLine;
}

bool HardwareCursorHidden() {
  return (video.cursorStart & 0x20) != 0;
}
