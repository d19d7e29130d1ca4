// CompressChunk through the stub's own decoder.
#include "pack/compress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "payload/decompress.h"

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

std::vector<uint8_t> ReadCorpusFile(const std::string& name) {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen((std::string(ZERITH_CORPUS_DIR) + "/" + name).c_str(), "rb");
  if (!f) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

TEST(CompressChunk, CorpusFilesRoundTrip) {
  // Text, a spreadsheet with many zeros and short records, a bitmap.
  for (const char* name : {"canterbury/alice29.txt", "canterbury/kennedy.xls", "canterbury/ptt5"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = ReadCorpusFile(name);
    if (bytes.empty()) GTEST_SKIP() << "corpus not found in " << ZERITH_CORPUS_DIR;
    // A few chunks from the start and from the middle keep the test quick.
    for (size_t start : {size_t{0}, bytes.size() / 2}) {
      for (size_t at = start; at < bytes.size() && at < start + 4 * ChunkDataMax;
           at += ChunkDataMax) {
        const uint16_t length =
            static_cast<uint16_t>(std::min<size_t>(ChunkDataMax, bytes.size() - at));
        ExpectRoundTrip(bytes.data() + at, length);
      }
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
