// Keys from the BIOS (int 16h): the PC's scan codes as they come.
#include <cstdint>

#include "platform/bios-dos.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/video.h"

namespace {

// An extended key's scan code, given on the call after its 0.
uint8_t pendingScanCode = 0;
bool scanCodePending = false;

bool KeyWaiting() {
  DosRegisters r;
  r.ax = 0x0100;
  CallKeyboardBios(r);
  return !r.zero;
}

uint16_t TakeKey() {
  DosRegisters r;
  r.ax = 0x0000;
  CallKeyboardBios(r);
  return r.ax;
}

// Waits for the next interrupt (the timer's at the latest): the CPU idles.
void Idle() {
  asm volatile("sti\n\thlt");
}

}  // namespace

void StartKeyboard(int) {}

void StopKeyboard() {}

void RestoreKeyboardAfterSignal() {}

void ResumeKeyboardAfterSignal() {}

uint8_t ReadKeyRaw() {
  if (scanCodePending) {
    scanCodePending = false;
    return pendingScanCode;
  }
  PresentScreen();
  for (;;) {
    while (!KeyWaiting()) {
      if (BreakPending()) ActOnBreak();
      Idle();
    }
    const uint16_t key = TakeKey();
    // Ctrl-Break leaves a 0 word in the buffer; the break flag tells it.
    if (key == 0) continue;
    const uint8_t character = static_cast<uint8_t>(key);
    const uint8_t scan = HighByte(key);
    // Grey keys of enhanced keyboards come with E0 in place of the 0.
    if (character == 0 || (character == 0xE0 && scan != 0)) {
      pendingScanCode = scan;
      scanCodePending = true;
      return 0;
    }
    return character;
  }
}

void FlushKeyboard() {
  scanCodePending = false;
  while (KeyWaiting()) TakeKey();
}
