// The setup program on Linux: execve in place of the installer, so that its
// exit status or the signal that ends it reaches the installer's parent as
// they are, and nothing of the installer stays behind while it runs.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "platform/dos_path.h"
#include "platform/process.h"
#include "platform/setup_program.h"

extern char** environ;

namespace {

constexpr size_t VariableMax = sizeof DestinationVariable + 1 + HostPathMax;

// NAME=, then the value the call writes, NUL-terminated.
size_t StartVariable(char (&entry)[VariableMax], const char* name) {
  const size_t length = strlen(name);
  memcpy(entry, name, length);
  entry[length] = '=';
  entry[length + 1] = '\0';
  return length + 1;
}

bool IsVariable(const char* entry, const char* name) {
  const size_t length = strlen(name);
  return strncmp(entry, name, length) == 0 && entry[length] == '=';
}

// The environment without any earlier value of the two variables, then
// theirs.
char** EnvironmentWith(char* installer, char* destination) {
  size_t count = 0;
  while (environ[count] != nullptr) ++count;
  char** entries = static_cast<char**>(AllocateBuffer((count + 3) * sizeof(char*)));
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    if (IsVariable(environ[i], InstallerVariable) || IsVariable(environ[i], DestinationVariable))
      continue;
    entries[n++] = environ[i];
  }
  entries[n++] = installer;
  entries[n++] = destination;
  entries[n] = nullptr;
  return entries;
}

}  // namespace

SetupFailure RunSetupProgram(const SetupCommand& command) {
  static char installer[VariableMax];
  static char destination[VariableMax];
  // Before the working directory changes: the link names the file itself.
  const size_t at = StartVariable(installer, InstallerVariable);
  const ssize_t length = readlink("/proc/self/exe", installer + at, HostPathMax - 1);
  installer[at + (length > 0 ? static_cast<size_t>(length) : 0)] = '\0';
  if (chdir(command.directory) != 0) return {errno, errno == ENOENT};
  const size_t from = StartVariable(destination, DestinationVariable);
  if (getcwd(destination + from, HostPathMax) == nullptr) destination[from] = '\0';

  const int count = command.storedCount + command.givenCount;
  char** argv =
      static_cast<char**>(AllocateBuffer((static_cast<uint32_t>(count) + 1) * sizeof(char*)));
  for (int i = 0; i < command.storedCount; ++i) argv[i] = const_cast<char*>(command.stored[i]);
  for (int i = 0; i < command.givenCount; ++i)
    argv[command.storedCount + i] = const_cast<char*>(command.given[i]);
  argv[count] = nullptr;
  // What the installer ignores for itself the program gets as the shell
  // would give it.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  execve(argv[0], argv, EnvironmentWith(installer, destination));
  return {errno, errno == ENOENT || errno == ENOTDIR};
}
