#include "flow/setup_command.h"

#include <cstring>

#include "extract/run_files.h"
#include "payload/escape.h"
#include "platform/host_directory.h"
#include "platform/host_limits.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/process_ending.h"
#include "platform/setup_program.h"
#include "text/line_buffer.h"

namespace {

constexpr uint8_t ExitNotFound = 127, ExitCannotRun = 126;
// Bytes of the program's name shown; more are cut.
constexpr size_t ShownMax = ProgramNameShownMax < 512 ? ProgramNameShownMax : 512;

}  // namespace

bool SetupCommandWanted(const CommandLine& line) {
  return PayloadSettings.argumentCount > 0 && !line.noExec;
}

void RunSetupCommand(const char* directory, const CommandLine& line) {
  RestoreTerminal();
  const int stored = PayloadSettings.argumentCount;
  const int count = stored + line.setupArgumentCount;
  char** arguments = static_cast<char**>(
      AllocateBuffer(static_cast<uint32_t>(count + 1) * static_cast<uint32_t>(sizeof(char*))));
  const char* next = PayloadSettings.arguments;
  for (int i = 0; i < stored; ++i) {
    arguments[i] = const_cast<char*>(next);
    next += std::strlen(next) + 1;
  }
  for (int i = stored; i < count; ++i)
    arguments[i] = const_cast<char*>(line.setupArguments[i - stored]);
  arguments[count] = nullptr;
  const SetupFailure failure = RunSetupProgram({directory, arguments, stored});

  char text[EscapedPerByte * ShownMax + 128];
  LineBuffer message = LineInto(text);
  AppendChars(message, "cannot run the setup command '");
  // Escaped in place: the buffer has room for every byte escaped.
  const size_t length = std::strlen(arguments[0]);
  message.length += EscapeName(reinterpret_cast<const uint8_t*>(arguments[0]),
                               length < ShownMax ? length : ShownMax, text + message.length);
  AppendChars(message, "': ");
  AppendChars(message, HostErrorText(failure.error));
  PrintError(text);
  Halt(failure.notFound ? ExitNotFound : ExitCannotRun);
}
