/*
 * Carries out what the command line asks for and ends the process with an exit status.
 * RunCommandLine first records the program's name, since usage lines and errors show it, then
 * parses the arguments and switches on the resulting action. Help, version and usage errors are
 * printed here; the other actions go to procedures declared elsewhere. Control is not meant to
 * come back: the printing procedures here leave through Halt, and for help and version the status
 * also tells whether the output could be written.
 */
#include "flow/commands.h"

#include <cstring>

#include "flow/command_line.h"
#include "flow/installer.h"
#include "flow/licence_text.h"
#include "flow/listing.h"
#include "flow/target_install.h"
#include "payload/escape.h"
#include "platform/dos_path.h"
#include "platform/host_directory.h"
#include "platform/host_limits.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "text/line_buffer.h"
#include "zerith_version.h"

namespace {

constexpr size_t HelpLineMax = 512;
constexpr size_t HelpTextMax = 3072;

// After "Usage: NAME"; every line but the first starts with the name too.
constexpr const char* UsageLines[] = {
    " [--accept] [--noexec] [--nodiskspace] [-- ARGS]",
    " --target DIR [--quiet] [--accept] [--noexec] [--nodiskspace] [-- ARGS]",
    " --list",
    " --check [--quiet]",
    " --info",
    " --license",
};

// The help after the usage lines, around the lines on the host's paths.
constexpr const char* HelpStart =
    "\n"
    "Without arguments, the installer shows its screens: type the destination\n";
constexpr const char* HelpAfterTypedPath = "\n";
// Starts in mid-sentence: TargetPathHelp has to end with words that this continues.
constexpr const char* HelpAfterTargetPath =
    "                and every missing directory above it are created: giving\n"
    "                the option is the consent. What stands under a stored name\n"
    "                is replaced. Progress goes to standard error; standard\n"
    "                input is never read.\n"
    "  --quiet       with --target or --check: print only what went wrong\n"
    "  --list        print the product title and every stored entry (kind,\n"
    "                permissions, name, size, stored bytes, CRC-32, a link's\n"
    "                target)\n"
    "  --check       check the seal, every file's CRC-32 and what the installer\n"
    "                would refuse, without writing anything\n"
    "  --info        print the title, entries, space needed, settings and seal\n"
    "  --nodiskspace install without checking first that there is room\n"
    "  --accept      accept the licence unseen (--target needs it if there is one)\n"
    "  --license     print the licence\n"
    "  --noexec      do not run the setup command\n"
    "  -- ARGS       more arguments for the setup command, which a complete install\n"
    "                runs in the destination with ZERITH_DESTINATION set\n"
    "  -h, --help    print this help\n"
    "  --version     print the version\n"
    "\n"
    "Names in listings and messages show control characters and bytes that are\n"
    "not UTF-8 as \\xHH, and a backslash before x as \\x5c.\n"
    "\n"
    "Exit status: 0 success; 1 the user gave up at the screens; 2 a damaged or\n"
    "skipped entry, a damaged installer, a usage error or another failure; N a\n"
    "file error N stopped the run (\"Runtime error N\"; 101 also for a\n"
    "destination without room); 255 interrupted; the setup command's own once\n"
    "it runs (126, 127: it cannot).";

// The result of the printing decides the status, so help sent to a full disk ends as a failure,
// not as success.
[[noreturn]] void End(bool written) {
  Halt(written ? ExitDone : ExitFailed);
}

[[noreturn]] void PrintHelp() {
  bool written = true;
  for (const char* usage : UsageLines) {
    char buffer[HelpLineMax];
    LineBuffer line = LineInto(buffer);
    // Comparing pointers is enough to find the first entry of the table; the others get seven
    // blanks, the width of "Usage: ", so the names line up.
    AppendChars(line, usage == UsageLines[0] ? "Usage: " : "       ");
    AppendChars(line, InvokedName());
    AppendChars(line, usage);
    // After one failed line the short circuit skips the rest, and the failure is kept for End.
    written = written && PrintLine(line.text);
  }
  char help[HelpTextMax];
  LineBuffer text = LineInto(help);
  // In the order of the finished text. The parts are joined before printing, so HelpTextMax has to
  // hold all five together.
  const char* const parts[] = {HelpStart, TypedPathHelp, HelpAfterTypedPath, TargetPathHelp,
                               HelpAfterTargetPath};
  for (const char* part : parts) AppendChars(text, part);
  End(written && PrintLine(text.text));
}

[[noreturn]] void PrintVersion() {
  char buffer[HelpLineMax];
  LineBuffer line = LineInto(buffer);
  AppendChars(line, "Zerith installer ");
  AppendChars(line, ZerithVersion);
  End(PrintLine(line.text));
}

// Needs NameProgram to have run, as the hint shows how the installer was invoked. The fault goes
// out first, then the hint.
[[noreturn]] void UsageError(const char* message) {
  PrintError(message);
  char buffer[HelpLineMax];
  LineBuffer line = LineInto(buffer);
  AppendChars(line, "Try '");
  AppendChars(line, InvokedName());
  AppendChars(line, " --help' for more information.");
  PrintErrorLine(line.text);
  Halt(ExitFailed);
}

// The name the installer was started by is shown in messages, escaped as
// every name is: a file name can hold bytes that drive a terminal. Its last
// component is taken before the escaping, whose backslashes a Windows path
// would otherwise split at.
void NameProgram(const char* argv0) {
  constexpr size_t ShownMax = ProgramNameShownMax;  // bytes of argv[0] shown; more are cut
  // Static, so both texts outlive this call for SetProgramName to refer to; the extra byte is for
  // the terminator.
  static char invoked[EscapedPerByte * ShownMax + 1];
  static char name[EscapedPerByte * ShownMax + 1];
  if (argv0 == nullptr) return;
  // For ./setup, invoked becomes ./setup and name becomes setup. The tail is measured on its own,
  // so a directory part longer than ShownMax does not cost the file name.
  const char* tail = HostPathTail(argv0);
  const size_t length = std::strlen(argv0);
  const size_t tailLength = std::strlen(tail);
  EscapeName(reinterpret_cast<const uint8_t*>(argv0), length < ShownMax ? length : ShownMax,
             invoked);
  EscapeName(reinterpret_cast<const uint8_t*>(tail), tailLength < ShownMax ? tailLength : ShownMax,
             name);
  SetProgramName(invoked, name);
}

}  // namespace

void RunCommandLine(int argc, const char* const* argv) {
  NameProgram(argc > 0 ? argv[0] : nullptr);
  CommandLine line;
  char error[CommandErrorMax];
  if (!ParseCommandLine(argc, argv, &line, error)) UsageError(error);
  // No case has a break: each called procedure has to end the process, or the next action would
  // run too.
  switch (line.action) {
    case CommandAction::Screens:
      SpaceCheckSkipped = line.noDiskSpace;
      RunInstaller(line);
    case CommandAction::Help:
      PrintHelp();
    case CommandAction::Version:
      PrintVersion();
    case CommandAction::List:
      ListInstaller();
    case CommandAction::Check:
      CheckInstaller(line.quiet);
    case CommandAction::Install:
      InstallIntoTarget(line);
    case CommandAction::Info:
      ShowInstallerInfo();
    case CommandAction::License:
      PrintLicence();
  }
  // Keeps a value that matches no case from returning to the caller as if it had succeeded.
  Halt(ExitFailed);
}
