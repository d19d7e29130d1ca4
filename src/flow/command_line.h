// The installer's command line: a second way in beside the screens. Without
// arguments the installer shows its screens; the options below install, list
// or check without them.
#pragma once

#include <cstddef>
#include <cstdint>

enum class CommandAction : uint8_t {
  Screens,  // no action given: the interactive run
  Help,
  Version,
  List,
  Check,
  Install,  // --target DIR
  Info,
  License,  // print the stored licence
};

struct CommandLine {
  CommandAction action = CommandAction::Screens;
  const char* target = nullptr;  // the DIR of --target, as given
  bool quiet = false;
  bool noDiskSpace = false;  // no check of the destination's free space
  bool accept = false;       // the stored licence accepted beforehand
  bool noExec = false;       // install without running the setup command
  // What follows "--": more arguments for the setup command, after its own.
  const char* const* setupArguments = nullptr;
  int setupArgumentCount = 0;
};

constexpr size_t CommandErrorMax = 256;

// GNU conventions: long options as --name, --name=VALUE or --name VALUE;
// "--" ends the options, and every argument after it is the setup command's.
// --help and
// --version act when they are reached, whatever follows. False with *error
// holding one line (without its end) that names the faulty argument.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine* line,
                      char (&error)[CommandErrorMax]);
