// The presenter on DOS: the text memory at B800:0000 is the PC's own, so a
// present copies ScreenMemory there and puts the BIOS cursor where the
// model has it.
#include <cstdint>

#include "platform/bios-dos.h"
#include "platform/presenter.h"
#include "platform/terminal_size.h"
#include "platform/video.h"

namespace {

constexpr uint16_t ColourTextSegment = 0xB800;
constexpr uint8_t ColourTextMode = 3;
// The cursor as the BIOS had it at the start, given back at the end.
struct CursorState {
  uint16_t shape = 0x0607;
  uint16_t place = 0xFFFF;  // row << 8 | column as last set; none yet
  uint16_t shownShape = 0;
};
CursorState cursor;

void SetBiosCursor(uint8_t column, uint8_t row) {
  const uint16_t place = static_cast<uint16_t>(row << 8 | column);
  if (place == cursor.place) return;
  DosRegisters r;
  r.ax = 0x0200;
  r.dx = place;
  CallVideoBios(r);
  cursor.place = place;
}

void SetBiosCursorShape(uint16_t shape) {
  if (shape == cursor.shownShape) return;
  DosRegisters r;
  r.ax = 0x0100;
  r.cx = shape;
  CallVideoBios(r);
  cursor.shownShape = shape;
}

}  // namespace

bool OpenHostPresenter(int) {
  DosRegisters r;
  r.ax = 0x0F00;  // the video mode
  CallVideoBios(r);
  const uint8_t mode = static_cast<uint8_t>(r.ax & 0x7F);
  // A graphics mode (or a mono or 40-column one) becomes 80x25 colour text.
  if (mode != 2 && mode != ColourTextMode) {
    r = DosRegisters{};
    r.ax = ColourTextMode;
    CallVideoBios(r);
  }
  r = DosRegisters{};
  r.ax = 0x0300;
  CallVideoBios(r);
  cursor.shape = r.cx;
  cursor.shownShape = r.cx;
  return true;
}

bool QueryPresentSize(TerminalSize* size, bool* redraw) {
  *size = TerminalSize{};
  *redraw = false;
  return true;
}

void DrawTooSmallMessage() {}

void DrawPicture() {
  CopyToFar(ColourTextSegment, 0, ScreenMemory, ScreenBytes);
  SetBiosCursorShape(static_cast<uint16_t>(HardwareCursorHidden() ? 0x2000 : cursor.shape));
  SetBiosCursor(HardwareCursorColumn(), HardwareCursorRow());
}

void NotePresented() {}

// The prompt comes below the last text row, as on the other hosts.
void LeaveLastPicture() {
  const TerminalSize size;
  const PromptPlace place = PromptPlaceAfter(TextRows(ScreenMemory, size), size);
  SetBiosCursorShape(cursor.shape);
  SetBiosCursor(0, static_cast<uint8_t>(place.row));
  if (place.scroll) {
    DosRegisters r;
    r.ax = 0x0E0A;  // a line feed through the BIOS scrolls the screen
    CallVideoBios(r);
  }
}

void CloseHostPresenter() {}

void NoteTerminalResized() {}

void NoteTerminalContinued() {}

void ResetTerminalAfterSignal() {}

bool TerminalCanShowScreens(int, int) {
  return true;
}

void ReportScreensCannotShow(int) {}
