// The setup command a vendor stores, run once the files are installed and
// the terminal is the shell's again.
#pragma once

// What the setup program finds in its environment beside the installer's
// own: the installer's file and the destination, both absolute host paths.
constexpr char InstallerVariable[] = "ZERITH_INSTALLER";
constexpr char DestinationVariable[] = "ZERITH_DESTINATION";

struct SetupCommand {
  // The working directory, a host path (UTF-8 on Windows).
  const char* directory;
  // The program, a path relative to the directory with '/' between
  // components, its stored arguments (UTF-8 on Windows), then those from the
  // installer's command line (in the C runtime's code page on Windows); a
  // null after the last.
  char* const* arguments;
  int storedCount;  // the program and its stored arguments
};

struct SetupFailure {
  int error;      // the host's error number
  bool notFound;  // the program (or the directory) is not there
};

// Runs the program in the directory with the two variables set. Once it runs
// the installer does not come back: the process ends as the program ends,
// with its exit status (on Linux the program takes the installer's place, so
// its parent sees its status or the signal that ended it; on Windows the
// installer waits and exits with the program's exit code). Returns only when
// the program could not be started; a host without processes to start says
// so the same way.
SetupFailure RunSetupProgram(const SetupCommand& command);
