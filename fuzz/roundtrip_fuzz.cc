// Compress then decompress equals the input, for any bytes of chunk size.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pack/compress.h"
#include "payload/decompress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Longer inputs are cut rather than skipped, so they still test a full chunk.
  if (size > ChunkDataMax) size = ChunkDataMax;
  const uint16_t length = static_cast<uint16_t>(size);
  uint8_t stream[ChunkBufferSize];
  const uint16_t stored = CompressChunk(data, length, stream);
  if (stored < 1 || stored > ChunkBufferSize) std::abort();
  uint8_t output[ChunkBufferSize];
  // Starts true, so a decoder that never sets it fails the check below.
  bool malformed = true;
  const uint16_t produced = DecompressChunk(stream, stored, output, &malformed);
  // The preamble is decoded too: an empty input must still give exactly PreambleLength bytes.
  if (malformed || produced != PreambleLength + length) std::abort();
  if (length > 0 && std::memcmp(output + PreambleLength, data, length) != 0) std::abort();
  return 0;
}
