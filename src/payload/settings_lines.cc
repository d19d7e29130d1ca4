#include "payload/escape.h"
#include "payload/payload_walk.h"

namespace {

bool NeedsQuotes(const char* argument) {
  if (*argument == 0) return true;
  for (; *argument != 0; ++argument) {
    if (*argument == ' ' || *argument == '"') return true;
  }
  return false;
}

}  // namespace

bool FormatSetupLine(const InstallerSettings& settings, LineBuffer& line) {
  if (settings.argumentCount == 0) return false;
  static char escaped[EscapedPerByte * SetupArgumentsMax + 1];
  AppendChars(line, "setup:");
  for (uint32_t at = 0; at < settings.argumentBytes;) {
    const char* argument = settings.arguments + at;
    size_t count = 0;
    while (argument[count] != 0) ++count;
    const bool quoted = NeedsQuotes(argument);
    AppendChars(line, quoted ? " \"" : " ");
    const size_t length = EscapeName(reinterpret_cast<const uint8_t*>(argument), count, escaped);
    // An escape is \xHH, so every double quote left is one of the argument's.
    for (size_t i = 0; i < length; ++i) {
      if (quoted && escaped[i] == '"') {
        AppendChars(line, "\\x22");
      } else {
        AppendChar(line, escaped[i]);
      }
    }
    if (quoted) AppendChar(line, '"');
    at += static_cast<uint32_t>(count) + 1;
  }
  return true;
}
