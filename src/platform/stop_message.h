// The text of the stop on a run-time error, the same on every host.
#pragma once

#include <cstdint>

// Longest message, without its line end.
constexpr int StopMessageMax = sizeof("Runtime error 000 at 0000:0000.") - 1;

// "Runtime error NNN at XXXX:XXXX." into out (at least StopMessageMax bytes),
// with NNN the code's last three decimal digits; no line end. Returns the
// length.
int FormatStopMessage(uint16_t code, char* out);
