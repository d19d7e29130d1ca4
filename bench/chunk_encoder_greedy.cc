/*
 * Implements the benchmark's encoder interface with the local greedy encoder, passing its
 * arguments straight through.
 */
#include "chunk_encoder.h"
#include "greedy_encoder.h"

uint16_t BenchCompressChunk(const uint8_t* data, uint16_t length,
                            uint8_t (&stream)[ChunkBufferSize]) {
  return GreedyCompressChunk(data, length, stream);
}

const char* BenchEncoderName() {
  return "greedy hash-chain encoder (bench only)";
}
