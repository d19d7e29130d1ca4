// Sizes that differ by host, for the hosts with a flat address space,
// Linux and Windows: the build takes this folder's copy (src/hosts/flat/)
// or DOS's (src/hosts/dos/), CMakeLists.txt.
#pragma once

#include <cstdint>

// The longest host path the stub builds, with its NUL.
constexpr int HostPathMax = 4096;
// Tables of the CRC-32: 16 take 16 KiB and go 16 bytes a step; 1 takes
// 1 KiB and goes a byte a step.
constexpr int CrcSlices = 16;
// The bytes of the program's name that messages show; more are cut.
constexpr int ProgramNameShownMax = 1024;
// The separator of the paths the line reports show.
constexpr char HostSeparator = '/';
// What each thread keeps of its own (the file writer runs beside the
// extraction).
#define HostThreadLocal thread_local
// The bytes of a settings record's fields the stub holds: all the format
// allows (SettingsFieldsMax, payload/settings.h).
constexpr uint32_t SettingsHeldMax = 69711;
// Pieces of the file writer in flight at most: 512 KiB, time enough for
// the writer threads to keep up with the decoding.
constexpr int FilePieceCount = 32;
// The file writer's threads at most, where the host has as many processors
// beside the caller's: a few make small files side by side.
constexpr int FileWritersMax = 4;
