#include "flow/setup_command.h"

#include <cstring>

#include "extract/run_files.h"
#include "payload/escape.h"
#include "platform/host_directory.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/process_ending.h"
#include "platform/setup_program.h"
#include "text/line_buffer.h"

namespace {

constexpr uint8_t ExitNotFound = 127, ExitCannotRun = 126;
constexpr size_t ShownMax = 512;  // bytes of the program's name shown; more are cut

}  // namespace

bool SetupCommandWanted(const CommandLine& line) {
  return PayloadSettings.argumentCount > 0 && !line.noExec;
}

void RunSetupCommand(const char* directory, const CommandLine& line) {
  RestoreTerminal();
  const char** stored = static_cast<const char**>(
      AllocateBuffer(PayloadSettings.argumentCount * static_cast<uint32_t>(sizeof(char*))));
  const char* next = PayloadSettings.arguments;
  for (int i = 0; i < PayloadSettings.argumentCount; ++i) {
    stored[i] = next;
    next += std::strlen(next) + 1;
  }
  const SetupFailure failure = RunSetupProgram({directory, stored, PayloadSettings.argumentCount,
                                                line.setupArguments, line.setupArgumentCount});
  char text[EscapedPerByte * ShownMax + 128];
  LineBuffer message = LineInto(text);
  AppendChars(message, "cannot run the setup command '");
  char escaped[EscapedPerByte * ShownMax + 1];
  const size_t length = std::strlen(stored[0]);
  EscapeName(reinterpret_cast<const uint8_t*>(stored[0]), length < ShownMax ? length : ShownMax,
             escaped);
  AppendChars(message, escaped);
  AppendChars(message, "': ");
  AppendChars(message, HostErrorText(failure.error));
  PrintError(text);
  Halt(failure.notFound ? ExitNotFound : ExitCannotRun);
}
