// CompressChunk through the stub's own decoder.
#include "pack/compress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "payload/decompress.h"
#include "support/sample_data.h"

namespace {

// Compresses and decodes one chunk; the decoded block must be a preamble and
// then exactly the data.
void ExpectRoundTrip(const uint8_t* data, uint16_t length) {
  uint8_t stream[ChunkBufferSize];
  const uint16_t stored = CompressChunk(data, length, stream);
  ASSERT_GE(stored, 1);
  ASSERT_LE(stored, ChunkBufferSize);
  uint8_t output[ChunkBufferSize];
  bool malformed = true;
  const uint16_t produced = DecompressChunk(stream, stored, output, &malformed);
  EXPECT_FALSE(malformed);
  ASSERT_EQ(PreambleLength + length, produced);
  EXPECT_EQ(0, std::memcmp(data, output + PreambleLength, length));
}

TEST(CompressChunk, TextSheetAndPictureRoundTrip) {
  // Text, a spreadsheet with many zeros and short records, a bitmap: several
  // chunks of each.
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"prose", ProseOf(4 * ChunkDataMax + 100)},
      {"sheet", SheetOf(4 * ChunkDataMax + 100)},
      {"picture", PictureOf(4 * ChunkDataMax + 100)},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const auto* bytes = reinterpret_cast<const uint8_t*>(f.bytes.data());
    for (size_t at = 0; at < f.bytes.size(); at += ChunkDataMax) {
      const auto length =
          static_cast<uint16_t>(std::min<size_t>(ChunkDataMax, f.bytes.size() - at));
      ExpectRoundTrip(bytes + at, length);
    }
  }
}

TEST(CompressChunk, ExtremesStayWithinTheBuffer) {
  std::mt19937 random(99);
  std::vector<uint8_t> noise(ChunkDataMax);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  const std::vector<uint8_t> zeros(ChunkDataMax, 0);
  std::vector<uint8_t> rising(ChunkDataMax);
  for (size_t i = 0; i < rising.size(); ++i) rising[i] = static_cast<uint8_t>(i);
  const struct {
    const char* name;
    const uint8_t* data;
    uint16_t length;
  } cases[] = {
      {"no data", zeros.data(), 0},
      {"one byte", noise.data(), 1},
      {"incompressible", noise.data(), ChunkDataMax},
      {"all zeros", zeros.data(), ChunkDataMax},
      {"period 256", rising.data(), ChunkDataMax},
      {"odd length", noise.data(), 4097},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRoundTrip(c.data, c.length);
  }
  // Incompressible data costs its literals, the preamble's run and the
  // control words: nothing is lost to a poor parse.
  uint8_t stream[ChunkBufferSize];
  EXPECT_GE(3 + ChunkDataMax + 2 * ((ChunkDataMax + 16) / 16),
            CompressChunk(noise.data(), ChunkDataMax, stream));
}

}  // namespace
