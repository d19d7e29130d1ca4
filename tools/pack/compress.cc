#include "pack/compress.h"

#include <cstring>
#include <memory>

#include "pack/optimal_parse.h"

namespace {

ParseScratch& ThreadScratch() {
  // Chunks are compressed on several threads; each keeps one scratch area.
  thread_local std::unique_ptr<ParseScratch> scratch;
  if (!scratch) scratch = std::make_unique<ParseScratch>();
  return *scratch;
}

}  // namespace

uint16_t CompressChunk(const uint8_t* data, uint16_t length, uint8_t (&stream)[ChunkBufferSize]) {
  static_assert(PreambleLength >= LongRunMin && PreambleLength <= LongRunMax);
  ParseScratch& scratch = ThreadScratch();
  uint8_t* block = BlockData(scratch);
  // The preamble repeats the first data byte, so a leading run of the data
  // continues the preamble's one run token.
  std::memset(block, length > 0 ? data[0] : 0, PreambleLength);
  if (length > 0) std::memcpy(block + PreambleLength, data, length);
  int bytes = 0;
  const int items = ParseBlock(scratch, PreambleLength + length, &bytes);
  // All literals after the preamble's run fit: 3 + 13884 + 2 * 868 = 15623.
  static_assert(3 + ChunkDataMax + ControlWordBytes * ((ChunkDataMax + 1 + 15) / 16) <=
                ChunkBufferSize);
  const int written = EncodeItems(scratch.items, items, stream);
  (void)bytes;
  return static_cast<uint16_t>(written);
}
