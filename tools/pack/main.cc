// zerith-pack: builds a self-extracting installer from a directory, and lists
// or verifies one.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pack/escaped.h"
#include "pack/host.h"
#include "pack/inputs.h"
#include "pack/installer_reader.h"
#include "pack/installer_writer.h"
#include "pack/settings_writer.h"
#include "pack/stub.h"
#include "pack/title.h"
#include "payload/format.h"
#include "payload/seal.h"
#include "zerith_version.h"

namespace {

// The limits quoted here are plain text, not built from the constants the code checks, so a change
// to such a constant needs a change here too. ParseArguments prints the list of installed stubs
// after this text.
constexpr const char* UsageText =
    "Usage: zerith-pack [--title TEXT] [--arch NAME | --stub FILE] [-o OUTPUT]\n"
    "                   [-j N] [--license FILE] [--destination DOSPATH]\n"
    "                   [--needroot] DIR [PROG [ARG...]]\n"
    "       zerith-pack --list INSTALLER\n"
    "       zerith-pack --verify INSTALLER\n"
    "\n"
    "Builds a self-extracting installer from the files, directories and symbolic\n"
    "links below DIR. PROG and its ARGs after DIR are the setup command the\n"
    "installer runs in the destination after a complete install: PROG a regular\n"
    "file inside DIR, given relative to it; each ARG stored as it is, never as a\n"
    "shell string. Options end at DIR, so the ARGs may start with -.\n"
    "\n"
    "  --title TEXT    product title shown by the installer: UTF-8, at most 63\n"
    "                  characters (the title block's tail holds the seal), each\n"
    "                  stored as its code page 437 character\n"
    "                  (default: DIR's name, the real one for . and ..)\n"
    "  --arch NAME     take the installed stub for NAME: x86-64, arm64 (64-bit\n"
    "                  ARM), armhf (32-bit ARMv7), windows or dos; the list of\n"
    "                  those installed ends this help (default: the stub for\n"
    "                  the machine zerith-pack was built for)\n"
    "  --stub FILE     extractor program to start the installer with\n"
    "                  (default: zerith-stub beside zerith-pack, else\n"
    "                  " ZERITH_STUB_DIR_FROM_PACK
    "/zerith-stub from zerith-pack's\n"
    "                  directory); the Windows stub zerith-stub.exe makes a\n"
    "                  Windows installer, zerith-stub-dos.exe a DOS one\n"
    "  -o OUTPUT       installer to write (default: DIR's name + \".run\", or\n"
    "                  + \".exe\" with a Windows or DOS stub, in the current\n"
    "                  directory); an existing OUTPUT inside DIR is left out\n"
    "                  of the installer\n"
    "  -j N            compress on N threads (default: all cores); the\n"
    "                  installer is the same for any N\n"
    "  --license FILE  licence the installer shows and asks to be accepted:\n"
    "                  UTF-8, stored in code page 437 like the title, CR LF as\n"
    "                  LF, tabs as blanks, at most 65535 bytes\n"
    "  --destination DOSPATH\n"
    "                  default destination the installer's field starts with:\n"
    "                  at most 60 of the characters the field takes (letters,\n"
    "                  digits and : \\ . - ~ ( ) $ ! #)\n"
    "  --needroot      the installer refuses to run unless it runs as root\n"
    "                  (elevated, as an administrator, on Windows)\n"
    "  --list          print an installer's title, setup command and records\n"
    "                  (kind, permissions, name, size, stored bytes, CRC, a\n"
    "                  link's target)\n"
    "  --verify        check an installer's seal, decode every record and check\n"
    "                  its CRC and size, and judge every record as the\n"
    "                  installer does, in its words\n"
    "  --help          print this help\n"
    "  --version       print the version\n"
    "\n"
    "-o and -j are also --output and --threads. A value may be joined to its\n"
    "option (-j4, -oOUTPUT, --threads=4); after --, an argument is DIR even when\n"
    "it starts with -. An installer without --license, --destination, --needroot\n"
    "or PROG is written as zerith-pack always wrote it (seal version 2).\n"
    "\n"
    "Names and titles in listings and messages show control characters and bytes\n"
    "that are not UTF-8 as \\xHH, and a backslash before x as \\x5c.\n"
    "\n"
    "Stored: regular files, directories (empty ones too) and the permission bits\n"
    "(the 0777 part) of both, and symbolic links whose target is relative and\n"
    "stays inside DIR. Left out, each reported: other links, devices, sockets\n"
    "and fifos. Not stored at all: owners, groups, set-user-ID, set-group-ID and\n"
    "sticky bits, timestamps, hard links (each name becomes a file of its own).\n"
    "\n"
    "Entries are stored as \\PATH\\BELOW\\DIR in the order of those names,\n"
    "component by component, so the same tree always gives the same installer.\n"
    "Limits: stored names of at most 195 bytes, files of at most 2147483647\n"
    "bytes (2 GiB - 1), link targets of at most 255 bytes, no backslash or\n"
    "control character inside a name.\n"
    "An interrupted pack (INT, TERM, HUP) leaves no partial installer.\n"
    "\n"
    "--arch looks where the default stub is found, for zerith-stub-arm64,\n"
    "zerith-stub-armhf, zerith-stub.exe, zerith-stub-dos.exe, and zerith-stub\n"
    "for the machine zerith-pack was built for.\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

// An empty string stands for an option that was not given. The title and the destination have a
// flag besides, so that an empty value given on purpose is told from none: --title "" does not
// fall back to the directory's name, and --destination "" still goes through the check.
struct CommandLine {
  std::string title;
  bool hasTitle = false;
  std::string stub;
  std::string architecture;
  std::string output;
  std::string directory;
  std::string list;
  std::string verify;
  // 0 stands for all cores; the option itself accepts 1 to 1024.
  int threads = 0;
  std::string licence;  // the file
  std::string destination;
  bool hasDestination = false;
  bool needRoot = false;
  std::vector<std::string> setup;  // PROG and its arguments, as given
};

// Every message goes out escaped: it may hold any name found on disk.
void Report(const std::string& message) {
  std::fprintf(stderr, "zerith-pack: %s\n", EscapedName(message).c_str());
}

// Gives back the exit status, so that a caller can report and leave in one return statement;
// UsageError does the same with status 2.
int Fail(const std::string& message) {
  Report(message);
  return 1;
}

int UsageError(const std::string& message) {
  Report(message);
  std::fputs("Try 'zerith-pack --help'.\n", stderr);
  return 2;
}

// An option and the value glued to it, as getopt takes them: "-j4" and
// "-oFILE" for the short options with a value, "--threads=4" for the long
// ones. Without one, the value is the next argument.
struct Option {
  std::string name;
  std::string glued;
  // Tells an empty glued value, as in --threads=, from no glued value, where the next argument is
  // taken instead.
  bool hasGlued = false;
};

// Cuts a long option at its first equals sign, so --title=a=b gives --title and a=b. A short one
// is cut after two characters whatever follows: -j=4 gives the value =4, which the thread count
// check refuses. Anything else comes back whole, -j alone included.
Option SplitOption(const std::string& arg) {
  Option option{arg, "", false};
  if (arg.size() > 2 && arg[0] == '-' && (arg[1] == 'j' || arg[1] == 'o')) {
    option = Option{arg.substr(0, 2), arg.substr(2), true};
  } else if (arg.compare(0, 2, "--") == 0 && arg.find('=') != std::string::npos) {
    const size_t equals = arg.find('=');
    option = Option{arg.substr(0, equals), arg.substr(equals + 1), true};
  }
  return option;
}

// 0 when parsed; otherwise the exit code (help and version exit 0 through -1).
int ParseArguments(int argc, char** argv, CommandLine* line) {
  // Once set, the next argument is DIR whatever it looks like, even a second --.
  bool operandsOnly = false;  // after "--"
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // A lone - and an empty argument count as DIR too; main then refuses the empty one as no
    // directory given.
    if (operandsOnly || argument == "-" || argument.empty() || argument[0] != '-') {
      // What follows DIR is the setup command, its options included.
      line->directory = argument;
      // Copies the rest of argv untouched and ends the parsing, so packer options placed after DIR
      // become part of the setup command. With nothing after DIR the range is empty and there is
      // no command.
      line->setup.assign(argv + i + 1, argv + argc);
      break;
    }
    if (argument == "--") {
      operandsOnly = true;
      continue;
    }
    const Option option = SplitOption(argument);
    const std::string& arg = option.name;
    // Moves i past the argument it takes, so the loop does not see the value as an option. The
    // next argument is taken even when it starts with a dash: --title -x sets the title to -x.
    // False means that the command line ended first.
    auto value = [&](std::string* into) {
      if (option.hasGlued) {
        *into = option.glued;
      } else {
        if (i + 1 >= argc) return false;
        *into = argv[++i];
      }
      return true;
    };
    // An option with a value must be listed here as well as handled below; left out, its
    // --name=value form would be refused while the form with a blank still worked.
    const bool takesValue = arg == "--title" || arg == "--stub" || arg == "--arch" || arg == "-o" ||
                            arg == "--output" || arg == "-j" || arg == "--threads" ||
                            arg == "--list" || arg == "--verify" || arg == "--license" ||
                            arg == "--destination";
    if (option.hasGlued && !takesValue) return UsageError(arg + " takes no value");
    // Help and version act as soon as they are reached: a mistake before them on the command line
    // is still reported, one after them is not looked at.
    if (arg == "--help" || arg == "-h") {
      std::fputs(UsageText, stdout);
      const std::string installed = InstalledStubArchitectures();
      std::printf("\nInstalled stubs (--arch): %s\n",
                  installed.empty() ? "none" : installed.c_str());
      return -1;
    }
    if (arg == "--version") {
      std::printf("zerith-pack %s\n", ZerithVersion);
      return -1;
    }
    std::string text;
    if (arg == "--title") {
      if (!value(&line->title)) return UsageError("--title needs a value");
      line->hasTitle = true;
    } else if (arg == "--stub") {
      if (!value(&line->stub)) return UsageError("--stub needs a file");
    } else if (arg == "--arch") {
      std::string fileName;
      if (!value(&line->architecture)) return UsageError("--arch needs a name");
      // The file name is not kept. The call is made to refuse an unknown name as a usage error,
      // with status 2, before any work; Pack hands the name itself to LoadStubFor.
      if (!StubFileFor(line->architecture, &fileName))
        return UsageError("unknown architecture " + line->architecture +
                          " (known: " + StubArchitectureNames() + ")");
    } else if (arg == "-o" || arg == "--output") {
      if (!value(&line->output)) return UsageError(arg + " needs a file");
    } else if (arg == "-j" || arg == "--threads") {
      char* end = nullptr;
      if (!value(&text)) return UsageError(arg + " needs a number");
      const long n = std::strtol(text.c_str(), &end, 10);
      // Text after the digits, as in 4x, leaves end short of the terminator. An empty value gives
      // 0, and a number too large for long gives the largest long, so the range test refuses both.
      if (*end != 0 || n < 1 || n > 1024) return UsageError("bad thread count: " + text);
      line->threads = static_cast<int>(n);
    } else if (arg == "--license") {
      if (!value(&line->licence)) return UsageError("--license needs a file");
    } else if (arg == "--destination") {
      if (!value(&line->destination)) return UsageError("--destination needs a DOS path");
      line->hasDestination = true;
    } else if (arg == "--needroot") {
      line->needRoot = true;
    } else if (arg == "--list") {
      if (!value(&line->list)) return UsageError("--list needs an installer");
    } else if (arg == "--verify") {
      if (!value(&line->verify)) return UsageError("--verify needs an installer");
    } else {
      return UsageError("unknown option " + argument);
    }
  }
  // Tested after the loop, so the two options conflict in either order.
  if (!line->stub.empty() && !line->architecture.empty())
    return UsageError("--arch and --stub both name the stub; give one");
  return 0;
}

// Trailing slashes go first, so a/b/ gives b. For / the loop keeps the one slash and the part
// after it is empty, which is how the root comes to have no name.
std::string BaseName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name the directory is known by: the last component given, or the real
// one when that is "." or ".."; empty for the root.
bool DirectoryName(const std::string& directory, std::string* name, std::string* error) {
  *name = BaseName(directory);
  // A name such as src/.. says nothing about the directory it leads to, so the path is resolved
  // and the last component of the result is used.
  if (*name != "." && *name != ".." && *name != "/") return true;
  std::string resolved;
  if (!ResolvePath(directory, &resolved, error)) return false;
  *name = resolved == "/" ? "" : BaseName(resolved);
  return true;
}

// One takes the singular and any other number the plural, so none reads as 0 files.
std::string Counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "8 files, 3 directories, 1 link": directories and links only when there are.
std::string CountEntries(const std::vector<InputFile>& entries) {
  // Indexed by the numeric value of RecordKind: the texts below take 0 for files, 1 for
  // directories and 2 for links. A further kind would need a larger array and a text of its own.
  size_t counts[3] = {};
  for (const InputFile& entry : entries) ++counts[static_cast<int>(entry.attributes.kind)];
  std::string text = Counted(counts[0], "file", "files");
  if (counts[1] > 0) text += ", " + Counted(counts[1], "directory", "directories");
  if (counts[2] > 0) text += ", " + Counted(counts[2], "link", "links");
  return text;
}

bool ReadLicenceFile(const std::string& path, std::string* text, std::string* error) {
  // Binary mode, so the bytes reach the conversion as they are on disk.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  char buffer[1 << 16];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, got);
  // fread returns 0 both at the end of the file and on an error, so the error flag decides between
  // them. It has to be read before fclose, after which the stream is gone.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) *error = path + ": cannot be read";
  return !failed;
}

// The settings record, checked option by option; empty when none is asked for.
bool GatherSettings(const CommandLine& line, const std::vector<InputFile>& files,
                    std::vector<uint8_t>* record, std::string* error) {
  // Fills the settings one by one and stops at the first that is refused. When none was asked for,
  // the record stays empty, and the writer then seals the installer under
  // SealVersionWithoutSettings.
  PackSettings settings;
  settings.needRoot = line.needRoot;
  settings.destination = line.destination;
  if (!line.licence.empty()) {
    std::string utf8;
    if (!ReadLicenceFile(line.licence, &utf8, error)) return false;
    if (!LicenceFromUtf8(utf8, &settings.licence, error)) {
      *error = line.licence + ": " + *error;
      return false;
    }
  }
  if (line.hasDestination && !CheckDestinationDefault(line.destination, error)) return false;
  // The first word is the program and the rest are its arguments. The collected entries are passed
  // along for the program to be looked up in, so this must run after CollectInputs.
  if (!line.setup.empty() &&
      !MakeSetupCommand(line.setup[0],
                        std::vector<std::string>(line.setup.begin() + 1, line.setup.end()), files,
                        &settings.command, error))
    return false;
  if (HasSettings(settings)) *record = FormatSettingsRecord(settings);
  return true;
}

// Whatever can be refused without reading the files' data is refused first: directory, title,
// stub, names and settings. WriteInstaller comes last, so an earlier failure leaves an existing
// output as it was.
int Pack(const CommandLine& line) {
  std::string error;
  if (!CheckDirectory(line.directory, &error)) return Fail(line.directory + ": " + error);
  std::string name;
  if (!DirectoryName(line.directory, &name, &error)) return Fail(line.directory + ": " + error);
  // An output given with -o makes up for the missing name, so the root can still be packed.
  if (name.empty() && line.output.empty())
    return Fail(line.directory + ": the root directory has no name for the installer: give -o");
  std::string title;
  if (!TitleFromUtf8(line.hasTitle ? line.title : name, &title, &error)) return Fail(error);
  if (title.size() > size_t{SealedTitleMaxLength})
    return Fail("the title is " + std::to_string(title.size()) + " characters, the limit is " +
                std::to_string(SealedTitleMaxLength));
  std::vector<uint8_t> stub;
  std::string stubPath = line.stub;
  // A stub given by path is loaded from there. Otherwise the architecture decides, and it may be
  // empty when neither option was given.
  if (stubPath.empty() ? !LoadStubFor(line.architecture, &stub, &stubPath, &error)
                       : !LoadStub(stubPath, &stub, &error))
    return Fail(error);
  // The stub decides the default name: a Windows or DOS program runs as .exe.
  const std::string extension = IsMzProgram(stub) ? ".exe" : ".run";
  const std::string output = line.output.empty() ? name + extension : line.output;
  FileIdentity existing;
  // The output is identified before the tree is walked, so that an installer from an earlier run
  // inside the directory is not packed into the new one. When there is no such file a null pointer
  // is passed and nothing is left out on its account.
  const bool replaces = IdentifyFile(output, &existing);
  InputList inputs;
  if (!CollectInputs(line.directory, replaces ? &existing : nullptr, &inputs, &error))
    return Fail(error);
  // Entries left out are only reported and packing goes on. Broken limits are fatal, but all of
  // them are printed first, so that they can be put right in one go.
  for (const std::string& skipped : inputs.skipped) Report(skipped);
  if (!inputs.errors.empty()) {
    for (const std::string& e : inputs.errors) Report(e);
    return Fail("nothing written");
  }

  PackOptions options;
  options.title = title;
  if (!GatherSettings(line, inputs.files, &options.settingsRecord, &error)) return Fail(error);
  // hardware_concurrency may return 0 when the count is not known, hence the lower bound of 1.
  options.threads = line.threads > 0
                        ? line.threads
                        : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  // The progress line rewrites itself with control codes, which would clutter a log file or a
  // pipe.
  options.progress = StandardErrorIsTerminal();
  const auto start = std::chrono::steady_clock::now();
  PackSummary summary;
  if (!WriteInstaller(stub, inputs.files, options, output, &summary, &error)) return Fail(error);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Holds the counts and figures alone; the output's path, which may be of any length, is joined
  // on afterwards. The percentage is the payload against the bytes read, 900 from 2000 being
  // 45.0%, and shows 0.0% when nothing was read, as for a tree of directories.
  char figures[200];
  std::snprintf(
      figures, sizeof figures,
      ": %s, %llu bytes in, payload %llu bytes (%.1f%% of the input), "
      "installer %llu bytes, %.2f s",
      CountEntries(inputs.files).c_str(), static_cast<unsigned long long>(summary.bytesIn),
      static_cast<unsigned long long>(summary.payloadBytes),
      summary.bytesIn ? 100.0 * double(summary.payloadBytes) / double(summary.bytesIn) : 0.0,
      static_cast<unsigned long long>(summary.installerBytes), seconds);
  Report(output + figures);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  const int parsed = ParseArguments(argc, argv, &line);
  // Help and version come back as -1 and leave with status 0; a usage error passes its own status
  // on.
  if (parsed != 0) return parsed < 0 ? 0 : parsed;
  std::string error;
  // Listing goes before verifying, and both before packing: with --list given, --verify and a
  // directory are ignored.
  if (!line.list.empty()) return ListInstaller(line.list, stdout, &error) ? 0 : Fail(error);
  if (!line.verify.empty()) return VerifyInstaller(line.verify, stdout, &error) ? 0 : Fail(error);
  if (line.directory.empty()) return UsageError("no directory given");
  return Pack(line);
}
