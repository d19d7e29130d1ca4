#include "platform/stop_message.h"

namespace {

// The code location the stop names. There is no meaningful segment and
// offset on these hosts, so one fixed location stands for every stop.
constexpr char StopLocation[] = "0000:0000";

int Append(char* out, int n, const char* text) {
  while (*text != '\0') out[n++] = *text++;
  return n;
}

}  // namespace

int FormatStopMessage(uint16_t code, char* out) {
  int n = Append(out, 0, "Runtime error ");
  out[n++] = static_cast<char>('0' + code / 100 % 10);
  out[n++] = static_cast<char>('0' + code / 10 % 10);
  out[n++] = static_cast<char>('0' + code % 10);
  n = Append(out, n, " at ");
  n = Append(out, n, StopLocation);
  out[n++] = '.';
  return n;
}
