// The parse against an independent search over every item at every length and
// offset, and the prices against the bytes the encoder writes.
#include "pack/optimal_parse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pack/stream_items.h"
#include "pack/suffix_array.h"
#include "payload/decompress.h"

namespace {

// The fewest stream bytes for `block`, by a shortest path over (position,
// items mod 16) that tries every copy length at every offset and every run
// length, with the match lengths taken from a plain table.
int ReferenceBytes(const std::vector<uint8_t>& block) {
  const int n = static_cast<int>(block.size());
  // longest[p]: the longest valid copy at p, over all offsets.
  // match[o] is the match length at offset o, stepped from p + 1 to p.
  std::vector<int> longest(n, 0);
  std::vector<int> match(CopyOffsetMax + 1, 0);
  for (int p = n - 1; p >= 0; --p) {
    for (int o = CopyOffsetMin; o <= CopyOffsetMax; ++o) {
      match[o] = o <= p && block[p - o] == block[p] ? match[o] + 1 : 0;
      longest[p] = std::max(longest[p], std::min({match[o], o, LongCopyMax}));
    }
  }
  constexpr int Unreached = 1 << 28;
  std::vector<std::vector<int>> cost(n + 1, std::vector<int>(16, Unreached));
  for (int k = 0; k < 16; ++k) cost[n][k] = 0;
  for (int p = n - 1; p >= 0; --p) {
    int run = 1;
    while (p + run < n && block[p + run] == block[p]) ++run;
    for (int k = 0; k < 16; ++k) {
      const int word = k == 0 ? 2 : 0;
      const int after = (k + 1) % 16;
      int best = 1 + word + cost[p + 1][after];
      for (int len = 3; len <= std::min(run, LongRunMax); ++len)
        best = std::min(best, (len <= ShortRunMax ? 2 : 3) + word + cost[p + len][after]);
      for (int len = 3; len <= longest[p]; ++len)
        best = std::min(best, (len <= ShortCopyMax ? 2 : 3) + word + cost[p + len][after]);
      cost[p][k] = best;
    }
  }
  return cost[0][0];
}

struct Parsed {
  int items;
  int streamBytes;
  std::vector<uint8_t> stream;
};

Parsed Parse(ParseScratch& scratch, const std::vector<uint8_t>& block) {
  std::memcpy(BlockData(scratch), block.data(), block.size());
  Parsed parsed;
  parsed.items = ParseBlock(scratch, static_cast<int>(block.size()), &parsed.streamBytes);
  parsed.stream.resize(ChunkBufferSize + 64);
  parsed.stream.resize(EncodeItems(scratch.items, parsed.items, parsed.stream.data()));
  return parsed;
}

// Random blocks from a few letters, with runs and repeats of earlier parts.
std::vector<uint8_t> MakeBlock(std::mt19937& random, int n, int letters) {
  std::vector<uint8_t> block;
  while (static_cast<int>(block.size()) < n) {
    const int choice = static_cast<int>(random() % 4);
    if (choice == 0 && block.size() > 3) {
      const size_t from = random() % block.size();
      const size_t count = 1 + random() % 40;
      for (size_t i = 0; i < count && from + i < block.size(); ++i)
        block.push_back(block[from + i]);
    } else if (choice == 1) {
      block.insert(block.end(), 1 + random() % 30, static_cast<uint8_t>('a' + random() % letters));
    } else {
      block.push_back(static_cast<uint8_t>('a' + random() % letters));
    }
  }
  block.resize(n);
  return block;
}

void ExpectOptimalAndExact(ParseScratch& scratch, const std::vector<uint8_t>& block) {
  const Parsed parsed = Parse(scratch, block);
  EXPECT_EQ(ReferenceBytes(block), parsed.streamBytes);
  EXPECT_EQ(parsed.streamBytes, static_cast<int>(parsed.stream.size()));
  uint8_t output[ChunkBufferSize];
  bool malformed = true;
  const uint16_t produced = DecompressChunk(
      parsed.stream.data(), static_cast<uint16_t>(parsed.stream.size()), output, &malformed);
  EXPECT_FALSE(malformed);
  ASSERT_EQ(block.size(), produced);
  EXPECT_EQ(0, std::memcmp(block.data(), output, block.size()));
}

TEST(OptimalParse, NoOtherParseIsShorterOnSmallBlocks) {
  auto scratch = std::make_unique<ParseScratch>();
  std::mt19937 random(20240611);
  for (int round = 0; round < 300; ++round) {
    const int n = 1 + static_cast<int>(random() % 120);
    const int letters = 1 + static_cast<int>(random() % 4);
    const std::vector<uint8_t> block = MakeBlock(random, n, letters);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::string(block.begin(), block.end()));
    ExpectOptimalAndExact(*scratch, block);
  }
}

// Blocks past NearOffsetMax, so both halves of the match search and the
// long kinds matter.
TEST(OptimalParse, NoOtherParseIsShorterWithFarCopiesAndLongRuns) {
  auto scratch = std::make_unique<ParseScratch>();
  std::mt19937 random(77);
  for (int round = 0; round < 6; ++round) {
    const int letters = 2 + round % 3;
    std::vector<uint8_t> block = MakeBlock(random, 900 + 150 * round, letters);
    // A far repeat of a long stretch, and one long run.
    block.insert(block.end(), block.begin() + 10, block.begin() + 400);
    block.insert(block.end(), 300 + 200 * round, 'z');
    block.insert(block.end(), block.begin() + 500, block.begin() + 560);
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectOptimalAndExact(*scratch, block);
  }
}

// Far copies that start inside runs of one byte: runs of many lengths, some
// longer than the trees take, followed by a few repeated tails, with the
// block long enough that runs cross both ends of the far reach.
TEST(OptimalParse, NoOtherParseIsShorterForCopiesFromRuns) {
  auto scratch = std::make_unique<ParseScratch>();
  std::mt19937 random(31);
  const int runCaps[] = {6, 24, 60, 400};
  for (const int cap : runCaps) {
    std::vector<uint8_t> block;
    while (block.size() < 5200) {
      block.insert(block.end(), 1 + random() % cap, 'a');
      const int tail = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < tail; ++i) block.push_back(static_cast<uint8_t>('b' + random() % 2));
    }
    SCOPED_TRACE("runs up to " + std::to_string(cap));
    ExpectOptimalAndExact(*scratch, block);
  }
}

// The far search alone, where the near scan cannot hide a miss: at every
// position the longest copy at offsets past NearOffsetMax, against a plain
// scan of every such offset.
TEST(FindFarMatches, FindsTheLongestFarCopyEverywhere) {
  auto scratch = std::make_unique<ParseScratch>();
  std::mt19937 random(8);
  for (const int cap : {4, 20, 300}) {
    std::vector<uint8_t> block;
    while (block.size() < 6000) {
      block.insert(block.end(), 1 + random() % cap, 'a');
      const int tail = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < tail; ++i) block.push_back(static_cast<uint8_t>('b' + random() % 3));
    }
    const int n = static_cast<int>(block.size());
    std::memcpy(BlockData(*scratch), block.data(), block.size());
    std::memset(BlockData(*scratch) + n, 0, BlockPadBack);
    FindFarMatches(*scratch, n);
    SCOPED_TRACE("runs up to " + std::to_string(cap));
    for (int p = 0; p < n; ++p) {
      int longest = 0;
      for (int o = NearOffsetMax + 1; o <= std::min(p, CopyOffsetMax); ++o) {
        int m = 0;
        while (m < LongCopyMax && p + m < n && block[p + m] == block[p - o + m]) ++m;
        longest = std::max(longest, m);
      }
      if (longest < ShortCopyMin) longest = 0;
      ASSERT_EQ(longest, scratch->farLength[p]) << "at " << p;
      if (longest == 0) continue;
      const int from = p - scratch->farOffset[p];
      ASSERT_EQ(0, std::memcmp(block.data() + p, block.data() + from, longest)) << "at " << p;
    }
  }
}

// A leading run of r bytes, then `rest` bytes of random text whose first
// bytes may continue the run: the shape every chunk has, with its preamble.
std::vector<uint8_t> LeadingRunBlock(std::mt19937& random, int r, int rest, bool continues) {
  std::vector<uint8_t> block(r, 'a');
  if (continues) block.insert(block.end(), 1 + random() % 5, 'a');
  const std::vector<uint8_t> tail = MakeBlock(random, rest, 3);
  block.insert(block.end(), tail.begin(), tail.end());
  return block;
}

// Leading runs around every bound the copy search and the run kinds have.
TEST(OptimalParse, NoOtherParseIsShorterAfterALeadingRun) {
  auto scratch = std::make_unique<ParseScratch>();
  std::mt19937 random(12);
  for (const int r :
       {1, 2, 3, 4, 15, 16, 17, 18, 19, 100, 254, 255, 256, 269, 270, 271, 272, 300, 2500}) {
    for (const bool continues : {false, true}) {
      SCOPED_TRACE("run of " + std::to_string(r) + (continues ? ", continued" : ""));
      ExpectOptimalAndExact(*scratch, LeadingRunBlock(random, r, 700, continues));
    }
  }
  SCOPED_TRACE("the whole block one run");
  ExpectOptimalAndExact(*scratch, std::vector<uint8_t>(2600, 'a'));
}

// The longest valid copy at every position, over every offset, against a
// plain table of match lengths; blocks with leading runs shorter and longer
// than LongRunMax and the near and far reach, and blocks under NearOffsetMax.
TEST(FindCopies, FindsTheLongestValidCopyEverywhere) {
  auto scratch = std::make_unique<ParseScratch>();
  std::mt19937 random(3);
  std::vector<std::vector<uint8_t>> blocks;
  for (const int r : {1, 3, 20, 200, 271, 272, 2500, LongRunMax, LongRunMax + 300})
    blocks.push_back(LeadingRunBlock(random, r, 3000, r % 2 == 0));
  for (const int n : {1, 2, 5, 40, 200, 270, 271})
    blocks.push_back(MakeBlock(random, n, 1 + n % 3));
  blocks.push_back(std::vector<uint8_t>(LongRunMax + 10, 'a'));
  for (const auto& block : blocks) {
    const int n = static_cast<int>(block.size());
    SCOPED_TRACE("block of " + std::to_string(n));
    std::memcpy(BlockData(*scratch), block.data(), block.size());
    std::memset(BlockData(*scratch) + n, 0, BlockPadBack);
    FindFarMatches(*scratch, n);
    FindCopies(*scratch, n);
    std::vector<int> match(CopyOffsetMax + 1, 0);
    for (int p = n - 1; p >= 0; --p) {
      int longest = 0;
      for (int o = CopyOffsetMin; o <= CopyOffsetMax; ++o) {
        match[o] = o <= p && block[p - o] == block[p] ? match[o] + 1 : 0;
        longest = std::max(longest, std::min({match[o], o, LongCopyMax}));
      }
      if (longest < ShortCopyMin) longest = 0;
      ASSERT_EQ(longest, scratch->copyLength[p]) << "at " << p;
      if (longest == 0) continue;
      const int offset = scratch->copyOffset[p];
      ASSERT_TRUE(offset >= std::max(CopyOffsetMin, longest) &&
                  offset <= std::min(p, CopyOffsetMax))
          << "at " << p << ", offset " << offset;
      ASSERT_EQ(0, std::memcmp(block.data() + p, block.data() + p - offset, longest)) << "at " << p;
    }
  }
}

// The far search's suffix order against a plain sort, on texts of few
// letters, with runs and repeats, where induced sorting recurses deepest.
TEST(SuffixArray, SortsEverySuffix) {
  auto scratch = std::make_unique<SuffixSortScratch>();
  std::mt19937 random(21);
  for (int round = 0; round < 400; ++round) {
    const int n = static_cast<int>(random() % (round < 300 ? 60 : 3000));
    std::vector<uint8_t> text = MakeBlock(random, n, 1 + round % 4);
    text.resize(n);
    std::vector<uint16_t> sorted(n);
    SuffixArray(text.data(), n, sorted.data(), *scratch);
    std::vector<int> expected(n);
    for (int i = 0; i < n; ++i) expected[i] = i;
    std::sort(expected.begin(), expected.end(), [&](int a, int b) {
      return std::lexicographical_compare(text.begin() + a, text.end(), text.begin() + b,
                                          text.end());
    });
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(n) + " bytes");
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), sorted.begin()));
  }
}

TEST(OptimalParse, EdgeBlocks) {
  auto scratch = std::make_unique<ParseScratch>();
  const struct {
    const char* name;
    std::vector<uint8_t> block;
  } cases[] = {
      {"one byte", {7}},
      {"two bytes", {7, 7}},
      {"run of three", {7, 7, 7}},
      // Found by search: the best parse takes a copy one byte short of the
      // longest, since the longest leaves two literals and an extra item
      // that costs a control word.
      {"a copy one short of its longest",
       [] {
         const std::string text =
             "cabacabacabacabacabacacccacabacabacabacabacacccacabacabacaaabcaaabcaaabab";
         return std::vector<uint8_t>(text.begin(), text.end());
       }()},
      {"longest run and one more", std::vector<uint8_t>(LongRunMax + 1, 9)},
      {"period 3",
       [] {
         std::vector<uint8_t> b;
         for (int i = 0; i < 700; ++i) b.push_back(static_cast<uint8_t>("abc"[i % 3]));
         return b;
       }()},
      {"period 2 (offset 2 is not expressible)",
       [] {
         std::vector<uint8_t> b;
         for (int i = 0; i < 300; ++i) b.push_back(static_cast<uint8_t>("ab"[i % 2]));
         return b;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectOptimalAndExact(*scratch, c.block);
  }
}

TEST(OptimalParse, SummedPricesAreTheBytesWritten) {
  auto scratch = std::make_unique<ParseScratch>();
  std::mt19937 random(5);
  for (int round = 0; round < 20; ++round) {
    const std::vector<uint8_t> block = MakeBlock(random, 500 + 700 * round, 3 + round % 20);
    const Parsed parsed = Parse(*scratch, block);
    int itemBytes = 0;
    int produced = 0;
    for (int i = 0; i < parsed.items; ++i) {
      itemBytes += ItemBytes(scratch->items[i].kind);
      produced += scratch->items[i].count;
    }
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(static_cast<int>(block.size()), produced);
    EXPECT_EQ(StreamBytes(itemBytes, parsed.items), static_cast<int>(parsed.stream.size()));
    EXPECT_EQ(parsed.streamBytes, static_cast<int>(parsed.stream.size()));
  }
}

TEST(EncodeItems, WritesEachKindAndAControlWordPerSixteenItems) {
  // The decoder's own worked example: abc, a copy of 3 from 3 back, 5 z's.
  const StreamItem example[] = {{ItemKind::Literal, 'a', 1, 0},
                                {ItemKind::Literal, 'b', 1, 0},
                                {ItemKind::Literal, 'c', 1, 0},
                                {ItemKind::ShortCopy, 0, 3, 3},
                                {ItemKind::ShortRun, 'z', 5, 0}};
  uint8_t stream[64];
  const int length = EncodeItems(example, 5, stream);
  const uint8_t expected[] = {0x00, 0x18, 0x61, 0x62, 0x63, 0x30, 0x00, 0x02, 0x7A};
  ASSERT_EQ(static_cast<int>(sizeof expected), length);
  EXPECT_EQ(0, std::memcmp(expected, stream, sizeof expected));

  const StreamItem longKinds[] = {{ItemKind::LongRun, ' ', 100, 0},
                                  {ItemKind::LongCopy, 0, 40, 300}};
  EXPECT_EQ(8, EncodeItems(longKinds, 2, stream));
  const uint8_t expectedLong[] = {0x00, 0xC0, 0x11, 0x05, 0x20, 0x29, 0x12, 0x18};
  EXPECT_EQ(0, std::memcmp(expectedLong, stream, sizeof expectedLong));

  std::vector<StreamItem> literals(17, StreamItem{ItemKind::Literal, 'x', 1, 0});
  EXPECT_EQ(18, EncodeItems(literals.data(), 16, stream));
  EXPECT_EQ(21, EncodeItems(literals.data(), 17, stream));
  EXPECT_EQ(21, StreamBytes(17, 17));
}

}  // namespace
