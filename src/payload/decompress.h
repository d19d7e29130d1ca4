#pragma once

#include <cstdint>

#include "payload/format.h"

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
