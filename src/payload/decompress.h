#pragma once

#include <cstdint>

#include "payload/format.h"

// Token ranges of the chunk stream format (docs/payload-format.md), shared
// with the packer.
constexpr int CopyOffsetMin = 3;
constexpr int CopyOffsetMax = 4098;  // N + 16 * X + 3 with N = 15, X = 255
constexpr int ShortCopyMin = 3;
constexpr int ShortCopyMax = 15;  // the high half of the token is the count
constexpr int LongCopyMin = 16;
constexpr int LongCopyMax = 271;  // C + 16
constexpr int ShortRunMin = 3;
constexpr int ShortRunMax = 18;  // N + 3
constexpr int LongRunMin = 19;
constexpr int LongRunMax = 4114;  // N + 16 * X + 19
constexpr int ItemsPerControlWord = 16;
constexpr int ControlWordBytes = 2;

// Decodes one chunk's stream (bias removed) of `length` bytes into `output`,
// which holds ChunkBufferSize bytes, and returns the number of bytes written.
//
// Never reads input[length] or beyond and never writes output[ChunkBufferSize]
// or beyond, whatever the bytes. A malformed stream (an item cut off by the
// length, a control word with no item after it, a copy reaching before the
// output start or overlapping its destination, an output that would pass the
// buffer) stops the decoding at that item: the bytes produced so far are
// returned and *malformed is set when given; it is cleared otherwise.
uint16_t DecompressChunk(const uint8_t* input, uint16_t length, uint8_t* output,
                         bool* malformed = nullptr);
