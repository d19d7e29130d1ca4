// The setup program on Linux: execve in place of the installer, so that its
// exit status or the signal that ends it reaches the installer's parent as
// they are, and nothing of the installer stays behind while it runs.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "platform/dos_path.h"
#include "platform/environment-posix.h"
#include "platform/process.h"
#include "platform/setup_program.h"

namespace {

constexpr size_t VariableMax = sizeof DestinationVariable + 1 + HostPathMax;

// NAME=, then the path the link names (the process's own links in /proc).
void SetVariable(char (&entry)[VariableMax], const char* name, const char* link) {
  const size_t length = strlen(name);
  memcpy(entry, name, length);
  entry[length] = '=';
  const ssize_t n = readlink(link, entry + length + 1, HostPathMax);
  entry[length + 1 + (n > 0 ? static_cast<size_t>(n) : 0)] = '\0';
}

// Ours first, then the environment without any earlier value of them.
char** EnvironmentWith(char* installer, char* destination) {
  size_t count = 0;
  while (environ[count] != nullptr) ++count;
  char** entries = static_cast<char**>(AllocateBuffer((count + 3) * sizeof(char*)));
  entries[0] = installer;
  entries[1] = destination;
  size_t n = 2;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (ValueOfVariable(*entry, InstallerVariable) == nullptr &&
        ValueOfVariable(*entry, DestinationVariable) == nullptr) {
      entries[n++] = *entry;
    }
  }
  entries[n] = nullptr;
  return entries;
}

}  // namespace

SetupFailure RunSetupProgram(const SetupCommand& command) {
  static char installer[VariableMax];
  static char destination[VariableMax];
  if (chdir(command.directory) != 0) return {errno, errno == ENOENT};
  SetVariable(installer, InstallerVariable, "/proc/self/exe");
  SetVariable(destination, DestinationVariable, "/proc/self/cwd");
  // What the installer ignores for itself the program gets as the shell
  // would give it.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  execve(command.arguments[0], command.arguments, EnvironmentWith(installer, destination));
  return {errno, errno == ENOENT || errno == ENOTDIR};
}
