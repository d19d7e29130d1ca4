// Sizes that differ by host: the build takes this folder's copy for the
// host it builds for (src/hosts/HOST/, CMakeLists.txt). DOS has one 64 KiB
// segment for all data, stack and both chunk buffers included.
#pragma once

// The longest path with long names, with its NUL.
constexpr int HostPathMax = 260;
// One table of 1 KiB, a byte a step.
constexpr int CrcSlices = 1;
// The bytes of the program's name that messages show; more are cut.
constexpr int ProgramNameShownMax = HostPathMax;
// The separator of the paths the line reports show.
constexpr char HostSeparator = '\\';
// DOS runs one thread, and 16-bit code has no thread-local storage.
#define HostThreadLocal
