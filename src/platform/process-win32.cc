// Start and end of the process on Windows: the console's break events, the
// console given back on every ending, the stop message.
#include <windows.h>

#include <cstdlib>

#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/stop_message.h"
#include "platform/video.h"

namespace {

volatile LONG breakPending = 0;
void (*exitHook)(int exitCode) = nullptr;

// Runs on a thread of its own. Ctrl-C and Ctrl-Break are the break key; a
// closing console or an ending session gets its state back, and the default
// handler then ends the process.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    InterlockedExchange(&breakPending, 1);
    return TRUE;
  }
  RestoreKeyboardAfterSignal();
  ResetTerminalAfterSignal();
  return FALSE;
}

// A crash leaves the console as it was found, then takes its usual course.
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  RestoreKeyboardAfterSignal();
  ResetTerminalAfterSignal();
  return EXCEPTION_CONTINUE_SEARCH;
}

void RestoreConsole() {
  StopPresenter();
  StopKeyboard();
}

[[noreturn]] void End(int code) {
  if (exitHook != nullptr) exitHook(code);
  std::exit(code);
}

void WriteAll(HANDLE output, const char* bytes, int count) {
  while (count > 0) {
    DWORD n = 0;
    if (!WriteFile(output, bytes, static_cast<DWORD>(count), &n, nullptr) || n == 0) return;
    bytes += n;
    count -= static_cast<int>(n);
  }
}

}  // namespace

void PlatformStart() {
  // A drive that is not ready is an I/O result code, never the system's
  // dialog box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  SetUnhandledExceptionFilter(OnCrash);
  StartKeyboard(0);
  StartPresenter(1);
  // An ending that bypasses Halt (a return from main) still leaves the
  // console as it was found.
  std::atexit(RestoreConsole);
}

void Halt(uint8_t code) {
  RestoreConsole();
  End(code);
}

void StopWithRuntimeError(uint16_t code) {
  // The message comes after the last picture and below it.
  RestoreConsole();
  char message[StopMessageMax + 2];
  int n = FormatStopMessage(code, message);
  message[n++] = '\r';
  message[n++] = '\n';
  WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), message, n);
  End(code);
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
}

void SetExitHookForTests(void (*hook)(int exitCode)) {
  exitHook = hook;
}
