// The texts the platform ends a run with, the same on every host; each host
// adds its own line end.
#pragma once

#include <cstdint>

// Longest stop message, without its line end.
constexpr int StopMessageMax = sizeof("Runtime error 000 at 0000:0000.") - 1;

// "Runtime error NNN at XXXX:XXXX." into out (at least StopMessageMax bytes),
// with NNN the code's last three decimal digits; no line end. Returns the
// length.
int FormatStopMessage(uint16_t code, char* out);

// What follows the program's name on standard error when the terminal cannot
// show the screens (ReportScreensCannotShow).
constexpr char ScreensCannotShowText[] =
    ": this terminal cannot show the installer's screens; use --target DIR to install without "
    "them";
