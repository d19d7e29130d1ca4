/*
 * Turns the argument vector into a CommandLine, or into one line of error text. ParseCommandLine
 * walks the arguments from left to right and hands those starting with two dashes to
 * TakeLongOption, which looks the name up in Options, fetches a value where the table asks for one
 * and then acts on the option's id. SetAction refuses a second, different action. The failure
 * helpers return false, so an error is written and passed up in a single return statement.
 */
#include "flow/command_line.h"

#include <cstring>

#include "payload/escape.h"
#include "text/line_buffer.h"

namespace {

enum class OptionId : uint8_t {
  Help,
  Version,
  List,
  Check,
  Target,
  Quiet,
  Info,
  NoDiskSpace,
  Accept,
  License,
  NoExec
};

struct OptionName {
  const char* name;
  OptionId id;
  bool takesValue;
};

// Names stand without their dashes. takesValue decides whether TakeLongOption sets value, so an
// option whose case reads value must have true here.
constexpr OptionName Options[] = {
    {"help", OptionId::Help, false},     {"version", OptionId::Version, false},
    {"list", OptionId::List, false},     {"check", OptionId::Check, false},
    {"target", OptionId::Target, true},  {"quiet", OptionId::Quiet, false},
    {"info", OptionId::Info, false},     {"nodiskspace", OptionId::NoDiskSpace, false},
    {"accept", OptionId::Accept, false}, {"license", OptionId::License, false},
    {"noexec", OptionId::NoExec, false},
};

// The option's name as given: between "--" and "=" or the end.
struct GivenName {
  const char* start;
  size_t length;
};

// The argument as given goes out escaped, as every name does: it may hold
// bytes that drive the terminal. What does not fit the line is cut.
bool Fail(char (&error)[CommandErrorMax], const char* before, const char* given, size_t length,
          const char* after) {
  LineBuffer line = LineInto(error);
  AppendChars(line, before);
  char escaped[EscapedPerByte * CommandErrorMax + 1];
  // Cutting the input first keeps the escaped form within its buffer, even if every byte grows to
  // EscapedPerByte characters.
  const size_t shown = length < CommandErrorMax ? length : CommandErrorMax;
  AppendBytes(line, escaped, EscapeName(reinterpret_cast<const uint8_t*>(given), shown, escaped));
  AppendChars(line, after);
  return false;
}

bool FailOn(char (&error)[CommandErrorMax], const char* before, const char* given,
            const char* after) {
  return Fail(error, before, given, std::strlen(given), after);
}

// The option the name stands for; nullptr with *error set when none.
// strlen, memchr and memcmp here and below, not strncmp and strchr: the stub
// has the first three anyway, and the other two would add 0.4 KB of musl.
const OptionName* FindOption(const char* arg, GivenName given, char (&error)[CommandErrorMax]) {
  for (const OptionName& option : Options) {
    // Equal lengths are checked first, so memcmp stays inside both names and a shortened name such
    // as --tar matches nothing.
    if (std::strlen(option.name) == given.length &&
        std::memcmp(option.name, given.start, given.length) == 0) {
      return &option;
    }
  }
  FailOn(error, "unrecognized option '", arg, "'");
  return nullptr;
}

const char* ActionOption(CommandAction action) {
  switch (action) {
    case CommandAction::List:
      return "--list";
    case CommandAction::Check:
      return "--check";
    case CommandAction::Install:
      return "--target";
    case CommandAction::Info:
      return "--info";
    case CommandAction::License:
      return "--license";
    default:
      return "";
  }
}

// Screens doubles as "no action yet", so the first action is taken, and repeating the same one is
// accepted. --list followed by --check gives "--list and --check cannot be used together".
bool SetAction(CommandLine* line, CommandAction action, char (&error)[CommandErrorMax]) {
  if (line->action != CommandAction::Screens && line->action != action) {
    LineBuffer text = LineInto(error);
    AppendChars(text, ActionOption(line->action));
    AppendChars(text, " and ");
    AppendChars(text, ActionOption(action));
    AppendChars(text, " cannot be used together");
    return false;
  }
  line->action = action;
  return true;
}

// One long option at argv[*i]; *i moves past a value taken from the next
// argument. True when parsing goes on.
bool TakeLongOption(int argc, const char* const* argv, int* i, CommandLine* line, bool* done,
                    char (&error)[CommandErrorMax]) {
  const char* arg = argv[*i] + 2;
  const size_t length = std::strlen(arg);
  // Only the first equals sign separates: --target=a=b has the name target, of length 6, and the
  // value a=b.
  const char* equals = static_cast<const char*>(std::memchr(arg, '=', length));
  const GivenName given{arg, equals != nullptr ? static_cast<size_t>(equals - arg) : length};
  const OptionName* option = FindOption(argv[*i], given, error);
  if (option == nullptr) return false;
  const char* value = nullptr;
  if (option->takesValue) {
    if (equals != nullptr) {
      value = equals + 1;
    } else if (*i + 1 < argc) {
      // The next argument is taken whatever it looks like: in --target --quiet the directory is
      // --quiet. Moving *i keeps the caller's loop from parsing it again.
      value = argv[++*i];
    } else {
      return FailOn(error, "option '--", option->name, "' requires an argument");
    }
  } else if (equals != nullptr) {
    return FailOn(error, "option '--", option->name, "' doesn't allow an argument");
  }
  switch (option->id) {
    case OptionId::Help:
      // Set directly, not through SetAction, so --list --help shows the help instead of failing as
      // a conflict.
      line->action = CommandAction::Help;
      *done = true;
      return true;
    case OptionId::Version:
      line->action = CommandAction::Version;
      *done = true;
      return true;
    case OptionId::List:
      return SetAction(line, CommandAction::List, error);
    case OptionId::Check:
      return SetAction(line, CommandAction::Check, error);
    case OptionId::Target:
      if (value[0] == '\0') return FailOn(error, "option '--", option->name, "' needs a directory");
      // With --target given twice, the last directory stands. The pointer goes into argv, which
      // has to outlive line.
      line->target = value;
      return SetAction(line, CommandAction::Install, error);
    case OptionId::Quiet:
      line->quiet = true;
      return true;
    case OptionId::Info:
      return SetAction(line, CommandAction::Info, error);
    case OptionId::NoDiskSpace:
      line->noDiskSpace = true;
      return true;
    case OptionId::Accept:
      line->accept = true;
      return true;
    case OptionId::License:
      return SetAction(line, CommandAction::License, error);
    case OptionId::NoExec:
      line->noExec = true;
      return true;
  }
  return true;
}

}  // namespace

bool ParseCommandLine(int argc, const char* const* argv, CommandLine* line,
                      char (&error)[CommandErrorMax]) {
  *line = CommandLine{};
  error[0] = '\0';
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) {
      // With argc 5 and the two dashes at i = 2, this points at argv[3] and the count is 2.
      line->setupArguments = argv + i + 1;
      line->setupArgumentCount = argc - i - 1;
      break;
    } else if (arg[0] == '-' && arg[1] == '-') {
      bool done = false;
      if (!TakeLongOption(argc, argv, &i, line, &done, error)) return false;
      if (done) return true;
    } else if (std::strcmp(arg, "-h") == 0) {
      line->action = CommandAction::Help;
      return true;
    } else if (arg[0] == '-' && arg[1] != '\0') {
      // A lone dash does not come here: it counts as an unexpected argument, as an empty one does.
      return FailOn(error, "unrecognized option '", arg, "'");
    } else {
      return FailOn(error, "unexpected argument '", arg, "'");
    }
  }
  // Tested after the loop because --quiet may stand before or after its action. --help and
  // --version return earlier, so --quiet --help passes.
  if (line->quiet && line->action != CommandAction::Install &&
      line->action != CommandAction::Check) {
    return FailOn(error, "option '--", "quiet", "' goes with --target or --check");
  }
  return true;
}
