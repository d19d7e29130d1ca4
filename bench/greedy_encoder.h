// A small greedy encoder for the chunk stream format, used by the benchmark
// when the packer's encoder is not built and for comparison with it.
#pragma once

#include <cstdint>

#include "payload/format.h"

// Same contract as the packer's CompressChunk: a PreambleLength-byte run of
// blanks, then `length` (at most ChunkDataMax) data bytes; returns the
// stream length, bias not applied. Hash-chain matches, runs taken first.
uint16_t GreedyCompressChunk(const uint8_t* data, uint16_t length,
                             uint8_t (&stream)[ChunkBufferSize]);
