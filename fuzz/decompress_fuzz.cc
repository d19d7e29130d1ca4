// DecompressChunk on arbitrary bytes: never reads or writes outside the
// exactly-sized input and output (run under AddressSanitizer), and a stream
// reported well-formed is re-decoded to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "payload/decompress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return 0;
  auto length = static_cast<uint16_t>(size);
  auto input = std::make_unique<uint8_t[]>(size);
  if (size > 0) std::memcpy(input.get(), data, size);
  auto output = std::make_unique<uint8_t[]>(ChunkBufferSize);
  bool malformed = false;
  uint16_t produced = DecompressChunk(input.get(), length, output.get(), &malformed);
  if (produced > ChunkBufferSize) std::abort();

  // Decoding depends on nothing but the stream.
  auto again = std::make_unique<uint8_t[]>(ChunkBufferSize);
  std::memset(again.get(), 0xA5, ChunkBufferSize);
  bool malformedAgain = false;
  if (DecompressChunk(input.get(), length, again.get(), &malformedAgain) != produced ||
      malformedAgain != malformed || std::memcmp(output.get(), again.get(), produced) != 0) {
    std::abort();
  }
  return 0;
}
