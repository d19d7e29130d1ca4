#include "payload/crc32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "payload/crc32_folded.h"

namespace {

// The plain one-byte-per-step definition, table built bit by bit.
uint32_t ReferenceCrc(uint32_t crc, const std::vector<uint8_t>& bytes) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t entry = i;
    for (int bit = 0; bit < 8; ++bit) entry = entry & 1 ? (entry >> 1) ^ 0xEDB88320 : entry >> 1;
    table[i] = entry;
  }
  for (uint8_t byte : bytes) crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF];
  return crc;
}

uint32_t Crc(uint32_t crc, const std::vector<uint8_t>& bytes) {
  return Crc32Update(crc, bytes.data(), static_cast<uint16_t>(bytes.size()));
}

TEST(Crc32Update, GivesTheCheckValue) {
  std::vector<uint8_t> digits = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(0x2DFD2D88u, Crc(0, digits));
}

TEST(Crc32Update, LeavesTheCrcAloneForNoBytes) {
  EXPECT_EQ(0u, Crc32Update(0, nullptr, 0));
  EXPECT_EQ(0x12345678u, Crc32Update(0x12345678, nullptr, 0));
}

TEST(Crc32Update, MatchesTheBytewiseTableOnRandomData) {
  std::mt19937 generator(11);
  // Counts on both sides of the multi-byte step sizes and of the folding's
  // blocks of 16 and 64 bytes, from an odd address, up to a whole chunk and
  // the largest count.
  std::vector<size_t> sizes = {1,   7,   8,   9,   15,   16,   17,    31,    33,   63,  64,
                               65,  79,  80,  100, 127,  128,  129,   191,   192,  255, 256,
                               257, 271, 319, 320, 1000, 4097, 13884, 16384, 65535};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> bytes(size + 1);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator());
    uint32_t start = generator();
    std::vector<uint8_t> unaligned(bytes.begin() + 1, bytes.end());
    EXPECT_EQ(ReferenceCrc(start, unaligned),
              Crc32Update(start, bytes.data() + 1, static_cast<uint16_t>(size)));
    EXPECT_EQ(ReferenceCrc(0, unaligned), Crc(0, unaligned));
  }
}

TEST(Crc32Update, ContinuesAcrossPieces) {
  std::vector<uint8_t> bytes(1000);
  std::mt19937 generator(12);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator());
  uint32_t crc = 0;
  for (size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 2 + 1) {
    size_t count = std::min(piece, bytes.size() - at);
    crc = Crc32Update(crc, bytes.data() + at, static_cast<uint16_t>(count));
  }
  EXPECT_EQ(ReferenceCrc(0, bytes), crc);
}

// The processor's own way, where this one has it, over whole blocks from an
// odd address: the same values as the plain definition.
TEST(FoldedCrc, MatchesTheBytewiseTable) {
  if (!CanFoldCrc()) GTEST_SKIP() << "this processor takes the tables";
  std::mt19937 generator(13);
  for (size_t size : {size_t{64}, size_t{80}, size_t{128}, size_t{4096}, size_t{65520}}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> bytes(size + 1);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator());
    const uint32_t start = generator();
    EXPECT_EQ(ReferenceCrc(start, std::vector<uint8_t>(bytes.begin() + 1, bytes.end())),
              FoldedCrc(start, bytes.data() + 1, size));
  }
}

// The choice at run time: ZERITH_EXPECT_FOLDED_CRC (yes or no) is set where
// the processor is known, as under an emulated one with or without the
// instructions.
TEST(FoldedCrc, IsChosenWhereTheProcessorHasIt) {
  const char* expected = std::getenv("ZERITH_EXPECT_FOLDED_CRC");
  if (expected == nullptr) GTEST_SKIP() << "ZERITH_EXPECT_FOLDED_CRC is not set";
  EXPECT_EQ(std::string(expected) == "yes", CanFoldCrc()) << "expected: " << expected;
}

}  // namespace
