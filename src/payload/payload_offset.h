// Where the payload starts: the stub's own file size. The build writes the
// final size into the stamp after linking and stripping (tools/stamp), so the
// value always matches the file it is in.
#pragma once

#include <cstdint>

// 16 marker bytes, then the 32-bit little-endian offset. The marker occurs
// exactly once in a stub file.
constexpr char PayloadStampMarker[17] = "ZerithPayloadAt:";
constexpr int PayloadStampMarkerLength = 16;

uint32_t PayloadOffset();
