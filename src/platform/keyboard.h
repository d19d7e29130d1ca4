// Direct console input without echo: one key code per call, extended keys as
// 0 followed by their PC scan code.
#pragma once

#include <cstdint>

// Reads from this descriptor (standard input in the stub). When it is a
// terminal it is put in raw mode until StopKeyboard.
void StartKeyboard(int inputFd);
void StopKeyboard();
// For the signal handlers, async-signal-safe: the terminal's mode as
// StartKeyboard found it, and raw mode again after a suspend.
void RestoreKeyboardAfterSignal();
void ResumeKeyboardAfterSignal();
// Waits for the next key code, without echo: an extended key gives 0, then
// its PC scan code on the next call. At the end of input every call gives 27.
// The break key pressed meanwhile is acted on (ActOnBreak) and ends the run.
uint8_t ReadKeyRaw();
// Drops keys already typed (the break key empties the keyboard buffer).
void FlushKeyboard();
