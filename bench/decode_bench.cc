// The stub's inner loop over a whole payload in memory: for every chunk
// DecompressChunk and the CRC-32 of the data; each record's CRC checked. The
// chunk bias is removed once before the timing, since the stub reads each
// chunk straight into its buffer and removes the bias there. No file is read
// or written in the timing, so the figure is the decoder's and the CRC's
// alone, with the C library the program is linked with (memcpy, memset).
// Built twice: zerith-decode-bench with the system C library and the
// libraries' flags, zerith-decode-bench-musl as the stub is built.
//
//   zerith-decode-bench PAYLOAD [ROUNDS]   prints the median MB/s of file data
//
// Only the C library is used, so the musl build needs nothing of libstdc++.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "payload/crc32.h"
#include "payload/decompress.h"
#include "payload/format.h"

namespace {

constexpr int DefaultRounds = 15;
constexpr int MaxRounds = 101;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

uint8_t* ReadPayload(const char* path, size_t* size) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  std::fseek(f, 0, SEEK_END);
  *size = static_cast<size_t>(std::ftell(f));
  std::fseek(f, 0, SEEK_SET);
  auto* bytes = static_cast<uint8_t*>(std::malloc(*size));
  const bool read = bytes && std::fread(bytes, 1, *size, f) == *size;
  std::fclose(f);
  return read ? bytes : nullptr;
}

// Removes the bias of every chunk in place; false when the payload is cut.
bool RemoveBiasOnce(uint8_t* payload, size_t size) {
  PayloadCursor cursor{payload, size, 0};
  ShortText title;
  if (!TakeTitleBlock(cursor, &title)) return false;
  while (!AtPayloadEnd(cursor)) {
    RecordHeader header;
    if (!TakeRecordHeader(cursor, &header)) return false;
    for (;;) {
      const uint8_t* chunk = nullptr;
      uint16_t length = 0;
      if (!TakeChunk(cursor, &chunk, &length)) return false;
      if (length == 0) break;
      RemoveChunkBias(const_cast<uint8_t*>(chunk), length);  // the payload is ours
    }
  }
  return true;
}

// One pass over the payload; the file bytes decoded, or -1 when a record
// does not decode to its CRC.
long long DecodePass(const uint8_t* payload, size_t size, uint8_t* output) {
  PayloadCursor cursor{payload, size, 0};
  ShortText title;
  if (!TakeTitleBlock(cursor, &title)) return -1;
  long long total = 0;
  while (!AtPayloadEnd(cursor)) {
    RecordHeader header;
    if (!TakeRecordHeader(cursor, &header)) return -1;
    uint32_t crc = 0;
    for (;;) {
      const uint8_t* chunk = nullptr;
      uint16_t length = 0;
      if (!TakeChunk(cursor, &chunk, &length)) return -1;
      if (length == 0) break;
      bool malformed = false;
      const uint16_t produced = DecompressChunk(chunk, length, output, &malformed);
      if (malformed || produced < PreambleLength) return -1;
      const uint16_t data = produced - PreambleLength;
      crc = Crc32Update(crc, output + PreambleLength, data);
      total += data;
    }
    if (crc != header.crc) return -1;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zerith-decode-bench PAYLOAD [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, MaxRounds) : DefaultRounds;
  size_t size = 0;
  uint8_t* payload = ReadPayload(argv[1], &size);
  if (!payload || !RemoveBiasOnce(payload, size)) {
    std::fprintf(stderr, "zerith-decode-bench: %s cannot be read or is cut short\n", argv[1]);
    return 1;
  }
  // From the heap, as the stub's ExtractAll takes it.
  auto* output = static_cast<uint8_t*>(std::malloc(ChunkBufferSize));
  if (!output) return 1;
  double rates[MaxRounds];
  for (int i = 0; i < rounds; ++i) {
    const double start = Now();
    const long long bytes = DecodePass(payload, size, output);
    const double seconds = Now() - start;
    if (bytes < 0) {
      std::fprintf(stderr, "zerith-decode-bench: %s does not decode\n", argv[1]);
      return 1;
    }
    rates[i] = double(bytes) / seconds / 1e6;
  }
  std::sort(rates, rates + rounds);
  std::printf("%.1f\n", rates[rounds / 2]);
  return 0;
}
