#include "payload/format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/random.h"

namespace {

TEST(LittleEndian, LowByteFirstWithoutSignExtension) {
  uint8_t bytes[4];
  WriteLe32(bytes, 0x8234F6A1);
  EXPECT_EQ((std::vector<uint8_t>{0xA1, 0xF6, 0x34, 0x82}), std::vector<uint8_t>(bytes, bytes + 4));
  EXPECT_EQ(0x8234F6A1u, ReadLe32(bytes));
  EXPECT_EQ(0xF6A1, ReadLe16(bytes));
  WriteLe16(bytes + 1, 0xFF80);
  EXPECT_EQ((std::vector<uint8_t>{0xA1, 0x80, 0xFF, 0x82}), std::vector<uint8_t>(bytes, bytes + 4));
}

std::vector<uint8_t> Bytes(const ShortText& t) {
  return {t.chars, t.chars + t.length};
}

TEST(DescrambleText, StoresTheDocumentedKeyStream) {
  const ShortText stored = ScrambleText(TextOf("Zerith"));
  EXPECT_EQ((std::vector<uint8_t>{0x9D, 0xA3, 0xE6, 0xF0, 0xD1, 0xE2}), Bytes(stored));
  EXPECT_TRUE(TextEquals(DescrambleText(stored), "Zerith"));
}

TEST(DescrambleText, EveryTextStartsAFreshKeyStreamAndSetsBit7) {
  const ShortText a = ScrambleText(TextOf("\\DOCS\\A.TXT"));
  const ShortText b = ScrambleText(TextOf("\\DOCS\\A.TXT"));
  EXPECT_EQ(Bytes(a), Bytes(b));
  for (uint8_t c : Bytes(a)) EXPECT_GE(c, 128);
}

TEST(DescrambleText, LeavesTheGeneratorAsItFoundIt) {
  RandomSeed = 12345;
  const uint16_t undisturbed = RandomBelow(3);
  RandomSeed = 12345;
  DescrambleText(TextOf("some title"));
  DescrambleText(ShortText{});
  EXPECT_EQ(12345u, RandomSeed);
  EXPECT_EQ(undisturbed, RandomBelow(3));
}

TEST(ParseTitleBlock, CutsALengthByteBeyondTheBlock) {
  uint8_t block[TitleBlockSize];
  std::memset(block, 'x', sizeof block);
  block[0] = 200;
  EXPECT_EQ(TitleMaxLength, ParseTitleBlock(block).length);
  block[0] = 0;
  EXPECT_EQ(0, ParseTitleBlock(block).length);
}

TEST(RecordHeader, RoundTripsAndCutsTheName) {
  RecordHeader h{};
  std::memcpy(h.signature, RecordSignature, 8);
  h.name = TextOf("\\A\\B.TXT");
  h.crc = 0xDEADBEEF;
  h.size = 123456;
  uint8_t bytes[RecordHeaderSize];
  FormatRecordHeader(h, bytes);
  EXPECT_EQ(0, std::memcmp(bytes, "TUVLIB!\x1b", 8));
  EXPECT_EQ(8, bytes[8]);
  EXPECT_EQ(0, bytes[48]);  // zero fill after the name
  const RecordHeader back = ParseRecordHeader(bytes);
  EXPECT_TRUE(TextEquals(back.name, "\\A\\B.TXT"));
  EXPECT_EQ(0xDEADBEEFu, back.crc);
  EXPECT_EQ(123456, back.size);
  EXPECT_EQ(0u, back.reserved);

  bytes[8] = 255;  // a length byte beyond the 41-byte field
  EXPECT_EQ(RecordNameMaxLength, ParseRecordHeader(bytes).name.length);
}

TEST(ChunkBias, LeavesTheFirstByteAndWrapsTheRest) {
  uint8_t chunk[4] = {0x10, 0x00, 0xC3, 0xFF};
  ApplyChunkBias(chunk, 4);
  EXPECT_EQ(0x10, chunk[0]);
  EXPECT_EQ(0x3D, chunk[1]);
  EXPECT_EQ(0x00, chunk[2]);
  EXPECT_EQ(0x3C, chunk[3]);
  RemoveChunkBias(chunk, 4);
  EXPECT_EQ(0x00, chunk[1]);
  EXPECT_EQ(0xFF, chunk[3]);
  uint8_t single = 0x42;
  RemoveChunkBias(&single, 1);
  EXPECT_EQ(0x42, single);
}

TEST(ChunkBias, MatchesAByteAtATimeSumOnEveryLength) {
  std::vector<uint8_t> bytes(300);
  uint32_t x = 1;
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  for (uint16_t length = 0; length < 40; ++length) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> chunk = bytes;
    RemoveChunkBias(chunk.data(), length);
    for (uint16_t i = 0; i < chunk.size(); ++i) {
      const bool biased = i >= 1 && i < length;
      ASSERT_EQ(static_cast<uint8_t>(bytes[i] - (biased ? ChunkByteBias : 0)), chunk[i]) << i;
    }
    ApplyChunkBias(chunk.data(), length);
    ASSERT_EQ(bytes, chunk);
  }
}

TEST(PayloadCursor, WalksRecordsAndRefusesItemsPastTheEnd) {
  // Title, one record with one 3-byte chunk, its end mark.
  std::vector<uint8_t> p(TitleBlockSize + RecordHeaderSize, 0);
  for (uint8_t b : {3, 0, 0xA, 0xB, 0xC, 0, 0}) p.push_back(b);
  PayloadCursor c{p.data(), p.size(), 0};
  ShortText title;
  RecordHeader h;
  const uint8_t* chunk;
  uint16_t length;
  ASSERT_TRUE(TakeTitleBlock(c, &title));
  ASSERT_TRUE(TakeRecordHeader(c, &h));
  ASSERT_TRUE(TakeChunk(c, &chunk, &length));
  EXPECT_EQ(3, length);
  EXPECT_EQ(0xA, chunk[0]);
  ASSERT_TRUE(TakeChunk(c, &chunk, &length));
  EXPECT_EQ(0, length);
  EXPECT_TRUE(AtPayloadEnd(c));

  for (size_t cut : {TitleBlockSize + 10, TitleBlockSize + RecordHeaderSize + 1,
                     TitleBlockSize + RecordHeaderSize + 4}) {
    SCOPED_TRACE(cut);
    PayloadCursor t{p.data(), cut, 0};
    bool ok = TakeTitleBlock(t, &title) && TakeRecordHeader(t, &h) && TakeChunk(t, &chunk, &length);
    EXPECT_FALSE(ok);
  }
}

}  // namespace
