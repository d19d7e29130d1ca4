// Start and end of the process on Windows: the console's break events, the
// console given back on every ending, the stop message.
#include "platform/process-win32.h"

#include <windows.h>

#include <cstdlib>

#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/process_ending.h"
#include "platform/video.h"

namespace {

volatile LONG breakPending = 0;
// Manual reset: set by the handler, reset when the break is acted on.
HANDLE breakEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);

// Runs on a thread of its own. Ctrl-C and Ctrl-Break are the break key; a
// closing console or an ending session removes a file being written and
// gets the console's state back, and the default handler then ends the
// process.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    InterlockedExchange(&breakPending, 1);
    SetEvent(breakEvent);
    return TRUE;
  }
  RemoveStagedFile();
  RestoreKeyboardAfterSignal();
  ResetTerminalAfterSignal();
  return FALSE;
}

// A crash leaves no staged file and the console as it was found, then takes
// its usual course.
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  RemoveStagedFile();
  RestoreKeyboardAfterSignal();
  ResetTerminalAfterSignal();
  return EXCEPTION_CONTINUE_SEARCH;
}

// A drive that is not ready is an I/O result code, never the system's dialog
// box; the break key and the other console events come to our handler.
void HandleEvents() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  SetUnhandledExceptionFilter(OnCrash);
}

}  // namespace

void* BreakEvent() {
  return breakEvent;
}

void PlatformStart() {
  // Before the console is touched: one line beats a picture nobody sees.
  if (!TerminalCanShowScreens(0, 1)) {
    ReportScreensCannotShow(2);
    EndProcess(ExitFailed);
  }
  HandleEvents();
  StartKeyboard(0);
  StartPresenter(1);
  // An ending that bypasses Halt (a return from main) still leaves the
  // console as it was found.
  std::atexit(RestoreTerminal);
}

void PlatformStartWithoutScreens() {
  HandleEvents();
  std::atexit(RestoreTerminal);
}

void* AllocateBuffer(uint32_t size) {
  void* buffer = std::malloc(size == 0 ? 1 : size);
  if (buffer == nullptr) StopWithRuntimeError(203);
  return buffer;
}

void ReleaseBuffer(void* buffer, uint32_t) {
  std::free(buffer);
}

bool BreakPending() {
  return breakPending != 0;
}

void AcknowledgeBreak() {
  InterlockedExchange(&breakPending, 0);
  ResetEvent(breakEvent);
}
