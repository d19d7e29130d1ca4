#pragma once

// The installer started with arguments: the command line decides between the
// screens (RunInstaller), help, version, listing, checking and an install
// without the screens. Never returns.
[[noreturn]] void RunCommandLine(int argc, const char* const* argv);
