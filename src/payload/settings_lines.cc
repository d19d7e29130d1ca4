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

// The argument escaped straight into the line's free room, which the callers
// size by SetupLineMax; an argument without room is dropped, as a line drops
// what does not fit. An escape is \xHH, so every double quote left is one of
// the argument's, written \x22 when quoted: a byte becomes at most
// EscapedPerByte characters either way.
void AppendEscapedArgument(LineBuffer& line, const char* argument, size_t count, bool quoted) {
  if (line.capacity - line.length < EscapedPerByte * count + 1) return;
  char* out = line.text + line.length;
  size_t length = EscapeName(reinterpret_cast<const uint8_t*>(argument), count, out);
  size_t quotes = 0;
  for (size_t i = 0; quoted && i < length; ++i) quotes += out[i] == '"';
  // From the end, so that every character moves once.
  out[length + 3 * quotes] = '\0';
  for (size_t from = length, to = length + 3 * quotes; quotes > 0 && from-- > 0;) {
    if (out[from] != '"') {
      out[--to] = out[from];
      continue;
    }
    to -= 4;
    out[to] = '\\';
    out[to + 1] = 'x';
    out[to + 2] = '2';
    out[to + 3] = '2';
  }
  line.length += length + 3 * quotes;
}

}  // namespace

bool FormatSetupLine(const InstallerSettings& settings, LineBuffer& line) {
  if (settings.argumentCount == 0) return false;
  AppendChars(line, "setup:");
  for (uint32_t at = 0; at < settings.argumentBytes;) {
    const char* argument = settings.arguments + at;
    size_t count = 0;
    while (argument[count] != 0) ++count;
    const bool quoted = NeedsQuotes(argument);
    AppendChars(line, quoted ? " \"" : " ");
    AppendEscapedArgument(line, argument, count, quoted);
    if (quoted) AppendChar(line, '"');
    at += static_cast<uint32_t>(count) + 1;
  }
  return true;
}
