// Sizes that differ by host, for DOS: the build takes this folder's copy
// there and src/hosts/flat/'s on Linux and Windows. DOS has one 64 KiB
// segment for all data, stack and both chunk buffers included.
#pragma once

#include <cstdint>

// The longest path with long names, with its NUL.
constexpr int HostPathMax = 260;
// One table of 1 KiB, a byte a step.
constexpr int CrcSlices = 1;
// The bytes of the program's name that messages show; more are cut. Its two
// escaped copies live in the data segment: a DOS path is rarely longer.
constexpr int ProgramNameShownMax = 64;
// The separator of the paths the line reports show.
constexpr char HostSeparator = '\\';
// DOS runs one thread, and 16-bit code has no thread-local storage.
#define HostThreadLocal
// The bytes of a settings record's fields the stub holds, in the data
// segment; a record with more is refused before any screen.
constexpr uint32_t SettingsHeldMax = 2048;
// One piece of the file writer: with no thread each is written as it is
// sent, and its 16 KiB are the decoded chunk's buffer.
constexpr int FilePieceCount = 1;
constexpr int FileWritersMax = 1;
