// The endings of the process, the same on every host.
#include "platform/process.h"

#include <cstdlib>
#include <cstring>

#include "platform/file_writer.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/process_ending.h"
#include "platform/stop_message.h"
#include "platform/video.h"
#include "platform/write_all.h"

namespace {

void (*exitHook)(int exitCode) = nullptr;

}  // namespace

// A file writer still running is stopped first, so that no file of its
// threads is made after the removal.
void RestoreTerminal() {
  StopPresenter();
  StopKeyboard();
  StopFileWriter();
  RemoveStagedFile();
}

void EndProcess(int code) {
  if (exitHook != nullptr) exitHook(code);
  std::exit(code);
}

void Halt(uint8_t code) {
  RestoreTerminal();
  EndProcess(code);
}

void StopWithRuntimeError(uint16_t code) {
  // The message comes after the last picture and below it.
  RestoreTerminal();
  char message[StopMessageMax + 1];
  int n = FormatStopMessage(code, message);
  message[n++] = '\n';
  WriteAll(1, message, n);
  EndProcess(code);
}

void StopWithMessage(const char* line, uint8_t code) {
  RestoreTerminal();
  WriteAll(2, line, std::strlen(line));
  WriteAll(2, "\n", 1);
  EndProcess(code);
}

void SetExitHookForTests(void (*hook)(int exitCode)) {
  exitHook = hook;
}
