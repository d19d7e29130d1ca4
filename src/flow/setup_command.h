// The setup command a vendor stores: run after a complete install only, once
// the terminal is the shell's again.
#pragma once

#include "flow/command_line.h"

// True when the installer stores a setup command and the line does not ask
// to install without it (--noexec).
bool SetupCommandWanted(const CommandLine& line);
// Runs it from directory (a host path: the destination) with its stored
// arguments and those after "--"; the installer ends with its exit status.
// One that cannot be started is named in one line, and the installer ends
// with 127 when it is not there, 126 otherwise, as shells do.
[[noreturn]] void RunSetupCommand(const char* directory, const CommandLine& line);
