/*
 * Implements the benchmark's encoder interface with the packer's CompressChunk, passing arguments
 * straight through.
 */
#include "chunk_encoder.h"
#include "pack/compress.h"

uint16_t BenchCompressChunk(const uint8_t* data, uint16_t length,
                            uint8_t (&stream)[ChunkBufferSize]) {
  return CompressChunk(data, length, stream);
}

const char* BenchEncoderName() {
  return "CompressChunk (packer, optimal parse)";
}
