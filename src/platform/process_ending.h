// What every ending of the process does, on every host: for the host's own
// start-up code, which registers and calls them, and for the setup command,
// which gets the terminal back before it runs.
#pragma once

// The presenter and the keyboard stopped, a staged file not yet committed
// removed. Also registered with atexit.
void RestoreTerminal();
// The test hook when one is set, else exit with the code.
[[noreturn]] void EndProcess(int code);
