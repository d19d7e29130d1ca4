#pragma once

#include "flow/command_line.h"

// --target DIR: the installer's files below DIR without any screen, with the
// extraction of the screens' run (ExtractAll) and its exit codes. DIR and the
// directories above it are made when missing. Standard input is never read.
// Never returns.
[[noreturn]] void InstallIntoTarget(const CommandLine& line);
