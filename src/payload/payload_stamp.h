// The stamp that holds PayloadOffset in a stub file: 16 marker bytes, then
// the offset as a 32-bit little-endian integer. The marker occurs exactly
// once in a stub file, so nothing the stub links may include this header
// (its debug information would repeat the bytes).
#pragma once

constexpr char PayloadStampMarker[17] = "ZerithPayloadAt:";
constexpr int PayloadStampMarkerLength = 16;
